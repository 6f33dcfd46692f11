// Platforms without an installer: no package is published for them, so no offer matches, and
// an install is refused with nothing changed. A restart starts the same program again.
#include <QCoreApplication>

#include "native/updater/update_installer.h"

namespace kv {

namespace {

class NoInstaller final : public UpdateInstaller {
 public:
  // Never a key of the manifest's `platforms`.
  QString target() const override { return QStringLiteral("unsupported"); }
  InstallOutcome install(const QByteArray&, const QString&) override {
    return {QStringLiteral("这个系统不能自动安装更新，请到官网下载新版本"), std::nullopt, {}};
  }
  Launch restartLaunch() const override {
    return {QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)};
  }
};

}  // namespace

std::unique_ptr<UpdateInstaller> makeUpdateInstaller() { return std::make_unique<NoInstaller>(); }

namespace platform {

// Other processes cannot be seen here: the predecessor counts as ended, so a restarted program
// claims the launch at once rather than waiting out the whole time limit.
bool processRunning(qint64) { return false; }

}  // namespace platform

}  // namespace kv
