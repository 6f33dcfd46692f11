#pragma once
// Start at login, read from and written to the system's own per-user registration; nothing of
// it is kept in our settings.

#include <QString>
#include <memory>

namespace kv {

struct AutostartState {
  bool enabled = false;
  QString error;  // the registration's failure text; empty when it could be read
};

class Autostart {
 public:
  virtual ~Autostart() = default;
  // Registered and not switched off by the user in the system's own settings.
  virtual AutostartState read() = 0;
  // Registers this program (its path, no arguments) and enables it, or removes the
  // registration. Empty on success, else the failure text.
  virtual QString write(bool enabled) = 0;
};

// This platform's registration for the running program (native/tray/<platform>/).
std::unique_ptr<Autostart> systemAutostart();

}  // namespace kv
