// Credentials, identity, diagnostic log, links and QR: filled in by the services work.
#include "native/host/context.h"

namespace kv {
void registerServiceCommands(NativeContext&) {}
}  // namespace kv
