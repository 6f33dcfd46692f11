// Kivomi 桌面宠物: one process, four windows, the pet living in the first of them.

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/pet_process.h"
#include "buildconfig.h"
#include "native/host/process_end.h"
#include "native/tray/session_platform.h"
#include "native/updater/update_installer.h"

namespace {
void failStart(const QString& reason) {
  std::fprintf(stderr, "Kivomi 桌面宠物启动失败 %s\n", reason.toLocal8Bit().constData());
  std::fflush(stderr);
  std::_Exit(101);
}

// Qt reports an unusable platform (no display, no plugin) as a fatal message.
void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type == QtFatalMsg) failStart(msg);
  if (type == QtCriticalMsg || type == QtWarningMsg) {
    std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
  }
}
}  // namespace

int main(int argc, char** argv) {
  // The resources live in a static library: register them explicitly.
  Q_INIT_RESOURCE(assets);
  qInstallMessageHandler(messageHandler);
  kv::prepareProcessEnvironment();
  // A Wayland client can neither place itself nor stay on top: run through XWayland.
  kv::preferXcbOnWayland();
  // Started by the updater: the old process must be gone before the guard is claimed.
  kv::waitForUpdatedPredecessor();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(kv::build::kProductName));
  QApplication::setApplicationVersion(QString::fromUtf8(kv::build::kAppVersion));
  QApplication::setQuitOnLastWindowClosed(false);

  // A later copy hands its launch over to the running one and ends at once.
  std::unique_ptr<kv::InstanceGuard> guard =
      kv::InstanceGuard::claim(kv::InstanceGuard::productKey());
  if (!guard) return 0;

  kv::QtLoop loop;
  kv::Host host(loop, std::move(guard));
  // Ends the event loop on a signal, a quit request or the session's end; returning from
  // main then destroys the controllers (the preference store) and the host (its log).
  kv::ProcessEnd end([&host](const QString& why) { host.flushOnEnd(why); });
  host.createWindows();
  host.setup();
  kv::PetProcess process(host, loop);
  process.pet.boot();
  return app.exec();
}
