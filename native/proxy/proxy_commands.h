#pragma once
#include "native/host/context.h"
#include "native/proxy/api_proxy.h"

namespace kv {
// api_call over `proxy`, which the caller owns and keeps while the bridge may call it (the
// host; tests inject the origin, the store and the time-out).
void registerProxyCommands(NativeContext& ctx, ApiProxy& proxy);
}  // namespace kv
