#pragma once
// The native layer of the process: the shared state, the four windows and the parts that
// serve the bridge. Every part is a member, made and wired in the constructor; the single-
// instance guard is claimed before the host exists and handed to it.

#include <QObject>
#include <memory>
#include <vector>

#include "common/endpoints.h"
#include "native/host/context.h"
#include "native/host/instance_guard.h"
#include "native/observe/desktop_observer.h"
#include "native/proxy/api_proxy.h"
#include "native/services/debug_log.h"
#include "native/tray/autostart.h"
#include "native/tray/tray.h"
#include "native/updater/updater.h"
#include "native/windows/window_manager.h"

namespace kv {

class HostWindow;

class Host final : public QObject {
  Q_OBJECT
 public:
  // `guard`: the claimed single-instance guard, whose later launches the host answers; null
  // where there is none (tests, benchmarks).
  // `endpoints`: the service and picture origins (the build's unless a test says otherwise).
  explicit Host(Loop& loop, std::unique_ptr<InstanceGuard> guard = nullptr,
                Endpoints endpoints = Endpoints::product());
  ~Host() override;

  // Creates the four windows; only the pet's is shown.
  void createWindows();
  // The set-up step: setupWindows() then startBackground().
  void setup();
  // What the pet's first frame needs: transparent windows and close handling; and the
  // first-start bind opener.
  void setupWindows();
  // The rest, which the program starts once the pet is on screen: the tray, the desktop
  // pollers and the updater's background work. Only the first call starts them.
  void startBackground();

  // Opens settings when a token can be read, else bind.
  void handleSecondLaunch();
  // Lets go of the single-instance guard before the process ends, so that a new process
  // (the updater's restart) starts on its own instead of handing over to this one.
  void releaseInstanceGuard();
  // Writes why the process ends (when given) to the diagnostic log and waits until the log is
  // on disk.
  void flushOnEnd(const QString& why);

  Bridge& bridge() { return bridge_; }
  PetState& state() { return state_; }
  WindowRegistry& windows() { return windows_; }
  NativeContext& context() { return ctx_; }
  QWidget* window(const QString& label) const { return windows_.get(label); }
  WindowManager& windowManager() { return windowManager_; }
  Tray& tray() { return tray_; }
  Updater& updater() { return updater_; }
  const Endpoints& endpoints() const { return endpoints_; }

 private:
  void openBindIfNoToken();

  Loop& loop_;
  Endpoints endpoints_;
  // The ground floor: every part registers its commands here and the bridge knows none of
  // them. Declared first, it is destroyed last, after every part that answers through it.
  Bridge bridge_;
  PetState state_;
  WindowRegistry windows_;
  NativeContext ctx_;
  std::unique_ptr<InstanceGuard> guard_;
  std::vector<std::unique_ptr<HostWindow>> owned_;
  bool backgroundStarted_ = false;

  // The parts, made in this order. A new part is one more member here, built from ctx_;
  // it registers its commands when made and, if it has background work, starts it in setup().
  DebugLog log_;
  WindowManager windowManager_;  // window commands, click-through poller, topmost keeper
  std::unique_ptr<DesktopObserver> observer_;
  ApiProxy proxy_;
  Updater updater_;  // update commands and the background check
  std::unique_ptr<Autostart> autostart_;
  Tray tray_;  // its quit installs a waiting update first
};

}  // namespace kv
