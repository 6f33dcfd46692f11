// Windows: a GUI program has no console whose signals it could hear; the session ending
// reaches it through Qt (commitDataRequest, aboutToQuit), which ProcessEnd watches.
#include "native/host/end_signals.h"

namespace kv {

namespace {
class NoEndSignals final : public EndSignals {};
}  // namespace

std::unique_ptr<EndSignals> watchEndSignals(std::function<void(int)>) {
  return std::make_unique<NoEndSignals>();
}

}  // namespace kv
