#pragma once
// Termination requests that reach the program outside the GUI: SIGTERM and SIGINT on Linux,
// the uninstaller's request on Windows (native/host/win/quit_request_w32.h). Each platform
// folder supplies the watcher; where there are none it watches nothing (the session's end
// reaches every program through Qt).

#include <QString>
#include <functional>
#include <memory>

namespace kv {

class EndSignals {
 public:
  virtual ~EndSignals() = default;
};

// Calls `ended` with what asked ("signal 15", "uninstaller") on the GUI thread's event loop,
// never inside a signal handler. One watcher at a time; destroying it restores the previous
// handlers.
std::unique_ptr<EndSignals> watchEndSignals(std::function<void(const QString& why)> ended);

}  // namespace kv
