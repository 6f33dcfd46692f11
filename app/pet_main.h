#pragma once
// The program's start, shared by main() and the stand-in program, which differ only in
// the endpoints they talk to.

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/pet_process.h"
#include "buildconfig.h"
#include "common/endpoints.h"
#include "native/host/process_end.h"
#include "native/tray/session_platform.h"
#include "native/updater/update_installer.h"
#include "ui/style/style.h"

// Outside any namespace, as the resource macro needs.
inline void kvInitAssets() { Q_INIT_RESOURCE(assets); }

namespace kv {

namespace start {
inline void failStart(const QString& reason) {
  std::fprintf(stderr, "Kivomi 桌面宠物启动失败 %s\n", reason.toLocal8Bit().constData());
  std::fflush(stderr);
  std::_Exit(101);
}

// Qt reports an unusable platform (no display, no plugin) as a fatal message.
inline void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type == QtFatalMsg) failStart(msg);
  if (type == QtCriticalMsg || type == QtWarningMsg) {
    std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
  }
}
}  // namespace start

// The tray, the desktop pollers, the bind window's page and the updater wait until the pet is
// on screen, so that they do not delay it; a pet that cannot be drawn does not hold them back.
inline void startBackgroundAfterFirstFrame(Host& host, PetProcess& process, Loop& loop) {
  process.pet.whenDrawn(&host, [&host, &process, &loop] {
    loop.after(0, [&host, &process] {
      host.startBackground();
      process.bind.start();
    });
  });
}

inline int petMain(int argc, char** argv, const Endpoints& endpoints) {
  // The resources live in a static library: register them explicitly.
  kvInitAssets();
  qInstallMessageHandler(start::messageHandler);
  prepareProcessEnvironment();
  // A Wayland client can neither place itself nor stay on top: run through XWayland.
  preferXcbOnWayland();
  // Started by the updater: the old process must be gone before the guard is claimed.
  waitForUpdatedPredecessor();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(build::kProductName));
  QApplication::setApplicationVersion(QString::fromUtf8(build::kAppVersion));
  QApplication::setQuitOnLastWindowClosed(false);
  style::useChineseDefaultFont();

  // A later copy hands its launch over to the running one and ends at once.
  std::unique_ptr<InstanceGuard> guard = InstanceGuard::claim(InstanceGuard::productKey());
  if (!guard) return 0;

  QtLoop loop;
  Host host(loop, std::move(guard), endpoints);
  // Ends the event loop on a signal, a quit request or the session's end; returning from
  // main then destroys the controllers (the preference store) and the host (its log).
  ProcessEnd end([&host](const QString& why) { host.flushOnEnd(why); });
  host.createWindows();
  host.setupWindows();
  PetProcess process(host, loop);
  process.parts.boot();
  startBackgroundAfterFirstFrame(host, process, loop);
  return app.exec();
}

}  // namespace kv
