// Windows: the package is the program's installer. It is written to the temporary folder and
// started in its unattended mode; it replaces the program and starts it again.

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include "native/updater/update_installer.h"
#include "native/updater/win/process_w32.h"

namespace kv {

namespace {

// The installer's unattended switch.
const QString kUnattended = QStringLiteral("/S");

class WindowsInstaller final : public UpdateInstaller {
 public:
  QString target() const override { return QStringLiteral("windows-x86_64"); }

  InstallOutcome install(const QByteArray& package, const QString& version) override {
    // The version is a checked release version: digits and dots only.
    const QString path =
        QDir::temp().filePath(QStringLiteral("kivomi-desktop-pet-setup-%1.exe").arg(version));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size() ||
        !file.commit()) {
      return {QStringLiteral("无法写入安装程序：%1").arg(file.errorString()), std::nullopt, {}};
    }
    QStringList args{kUnattended};
    args += QCoreApplication::arguments().mid(1);
    return {{}, Launch{QDir::toNativeSeparators(path), args}, {}};
  }

  Launch restartLaunch() const override {
    return {QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)};
  }
};

}  // namespace

std::unique_ptr<UpdateInstaller> makeUpdateInstaller() {
  return std::make_unique<WindowsInstaller>();
}

namespace platform {

bool processRunning(qint64 pid) {
  return pid > 0 && w32::processRunning(static_cast<unsigned long>(pid));
}

}  // namespace platform

}  // namespace kv
