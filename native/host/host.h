#pragma once
// Process start-up: single instance, shared state, the four windows, the command table and
// the set-up step. The interface layer's controllers are attached by main() once the windows
// exist.

#include <QObject>
#include <memory>

#include "native/host/context.h"
#include "native/tray/autostart.h"
#include "native/tray/tray.h"

class QLocalServer;

namespace kv {

class HostWindow;

class Host final : public QObject {
  Q_OBJECT
 public:
  explicit Host(Loop& loop, QObject* parent = nullptr);
  ~Host() override;

  // Step 1: false when another instance runs; the launch has then been handed over to it.
  bool claimSingleInstance();
  // Steps 2 to 4: state, commands, windows. Returns a failure text, empty on success.
  QString createWindowsAndCommands();
  // Step 5: the set-up step.
  void setup();

  Bridge& bridge() { return bridge_; }
  PetState& state() { return state_; }
  WindowRegistry& windows() { return windows_; }
  NativeContext& context() { return ctx_; }
  QWidget* window(const QString& label) const { return windows_.get(label); }
  Tray& tray() { return *tray_; }

  // The single-instance guard's name, derived from the application identifier and the user.
  static QString instanceKey();
  // Opens settings when a token can be read, else bind.
  void handleSecondLaunch();
  // Lets go of the guard so a program started now (the updated one) becomes the instance.
  void releaseInstanceGuard();

 private:
  void openBindIfNoToken();

  Loop& loop_;
  Bridge bridge_;
  PetState state_;
  WindowRegistry windows_;
  NativeContext ctx_;
  std::vector<std::unique_ptr<HostWindow>> owned_;
  QLocalServer* server_ = nullptr;
  // Tray and start at login (native/tray); the updater supplies the tray's install on quit.
  std::unique_ptr<Autostart> autostart_;
  std::unique_ptr<Tray> tray_;
};

}  // namespace kv
