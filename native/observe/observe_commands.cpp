// Desktop observation: filled in by the observation work.
#include "native/host/context.h"

namespace kv {
void registerObserveCommands(NativeContext&) {}
}  // namespace kv
