// Platforms without a start-at-login registration: it reads off, and only switching it off
// (which leaves it as it is) succeeds.
#include "native/tray/autostart.h"

namespace kv {

namespace {

class NoAutostart final : public Autostart {
 public:
  AutostartState read() override { return {false, {}}; }
  QString write(bool enabled) override {
    return enabled ? QStringLiteral("这个系统不支持开机自动启动") : QString();
  }
};

}  // namespace

std::unique_ptr<Autostart> systemAutostart() { return std::make_unique<NoAutostart>(); }

}  // namespace kv
