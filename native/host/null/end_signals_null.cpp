// Platforms without termination signals of their own: the end reaches the program through Qt
// alone (aboutToQuit, commitDataRequest), which ProcessEnd watches.
#include "native/host/end_signals.h"

namespace kv {

namespace {
class NoEndSignals final : public EndSignals {};
}  // namespace

std::unique_ptr<EndSignals> watchEndSignals(std::function<void(const QString&)>) {
  return std::make_unique<NoEndSignals>();
}

}  // namespace kv
