#pragma once
#include <memory>

#include "native/host/context.h"
#include "native/proxy/api_proxy.h"

namespace kv {
// api_call over a given proxy (tests inject the origin, the store and the time-out).
void registerProxyCommandsWith(NativeContext& ctx, std::shared_ptr<ApiProxy> proxy);
}  // namespace kv
