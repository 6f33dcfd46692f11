// The request proxy: filled in by the proxy work.
#include "native/host/context.h"

namespace kv {
void registerProxyCommands(NativeContext&) {}
}  // namespace kv
