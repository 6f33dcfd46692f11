// Kivomi 桌面宠物: one process, four windows, the pet living in the first of them.

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/pet_process.h"
#include "buildconfig.h"
#include "native/updater/updater.h"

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
  // Started by the updater: the old process must be gone before the guard is claimed.
  kv::waitForUpdatedPredecessor();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(kv::build::kProductName));
  QApplication::setApplicationVersion(QString::fromUtf8(kv::build::kAppVersion));
  QApplication::setQuitOnLastWindowClosed(false);

  kv::QtLoop loop;
  kv::Host host(loop);
  if (!host.claimSingleInstance()) return 0;
  const QString err = host.createWindowsAndCommands();
  if (!err.isEmpty()) failStart(err);
  kv::Updater updater(loop, host.bridge(), kv::makeUpdateInstaller(),
                      kv::UpdaterOptions::fromBuild(),
                      {[&host] { host.releaseInstanceGuard(); }, {}});
  updater.registerCommands(host.bridge());
  host.setup();
  updater.startBackgroundLoop();

  kv::PetProcess process(host, loop);
  process.pet.boot();
  return app.exec();
}
