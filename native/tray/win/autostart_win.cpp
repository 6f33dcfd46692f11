// Windows: the Qt side of start at login over the plain Win32 registry code.
#include <QCoreApplication>
#include <QDir>

#include "buildconfig.h"
#include "native/tray/autostart.h"
#include "native/tray/win/autostart_w32.h"

namespace kv {

namespace {

class WinAutostart final : public Autostart {
 public:
  AutostartState read() override {
    const w32::AutostartResult r = w32::autostartRead(name());
    return {r.enabled, QString::fromStdWString(r.error)};
  }
  QString write(bool enabled) override {
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    return QString::fromStdWString(w32::autostartWrite(name(), program.toStdWString(), enabled));
  }

 private:
  static std::wstring name() { return QString::fromUtf8(build::kAppId).toStdWString(); }
};

}  // namespace

std::unique_ptr<Autostart> systemAutostart() { return std::make_unique<WinAutostart>(); }

}  // namespace kv
