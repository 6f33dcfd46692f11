#pragma once
// Window management of the pet and visitor windows: their bridge commands, their set-up, the
// click-through poller and the topmost keeper. The host owns the one instance.

#include <QObject>
#include <memory>

#include "native/host/context.h"
#include "native/windows/click_through.h"
#include "native/windows/pointer.h"
#include "native/windows/window_shell.h"

namespace kv {

class WindowManager final : public QObject {
  Q_OBJECT
 public:
  WindowManager(const NativeContext& ctx, std::unique_ptr<WindowShell> shell,
                std::unique_ptr<PointerSource> pointer);
  ~WindowManager() override;

  void registerCommands();
  // Both transparent windows on every desktop and ignoring the mouse until the poller decides.
  void setupWindows();
  void startPollers();

  WindowShell& shell() { return *shell_; }
  ClickThroughPoller& poller() { return poller_; }
  TopmostKeeper& keeper() { return keeper_; }

 private:
  NativeContext ctx_;
  std::unique_ptr<WindowShell> shell_;
  std::unique_ptr<PointerSource> pointer_;
  ClickThroughPoller poller_;
  TopmostKeeper keeper_;
};

}  // namespace kv
