#pragma once
// Window management of the pet and visitor windows: their bridge commands, their set-up, the
// click-through poller and the topmost keeper. One instance lives on the bridge it serves.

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

  // Replaces any manager already on the context's bridge; the bridge owns the new one.
  static WindowManager& install(const NativeContext& ctx, std::unique_ptr<WindowShell> shell,
                                std::unique_ptr<PointerSource> pointer);
  // The installed manager, or one over the real windows and pointer when none is installed.
  static WindowManager& of(const NativeContext& ctx);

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
