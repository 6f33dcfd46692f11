#pragma once
// Termination requests the system sends outside the GUI: SIGTERM and SIGINT on Linux. Each
// platform folder supplies the watcher; where there are none (a Windows GUI program hears of
// the session ending through Qt) it watches nothing.

#include <functional>
#include <memory>

namespace kv {

class EndSignals {
 public:
  virtual ~EndSignals() = default;
};

// Calls `ended` with the signal's number on the GUI thread's event loop, never inside the
// signal handler. One watcher at a time; destroying it restores the previous handlers.
std::unique_ptr<EndSignals> watchEndSignals(std::function<void(int signal)> ended);

}  // namespace kv
