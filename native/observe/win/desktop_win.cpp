// The Windows backend behind the observer interface: the Win32 code with the monitors as
// the window shell lists them.
#include "native/observe/desktop_observer.h"
#include "native/observe/win/desktop_w32.h"

namespace kv {

namespace {

class WinDesktopObserver final : public DesktopObserver {
 public:
  std::optional<observe::WindowInfo> frontWindow() override {
    return w32_.frontWindow(currentMonitors());
  }
  std::vector<observe::WindowInfo> windowList() override {
    return w32_.windowList(currentMonitors());
  }
  bool foregroundBusy() override { return w32_.foregroundBusy(currentMonitors()); }
  bool screenLocked() override { return w32_.screenLocked(); }
  double userIdleSeconds() override { return w32_.userIdleSeconds(); }

 private:
  observe::DesktopW32 w32_;
};

}  // namespace

std::unique_ptr<DesktopObserver> makeDesktopObserver() {
  return std::make_unique<WinDesktopObserver>();
}

}  // namespace kv
