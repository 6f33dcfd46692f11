// The request proxy: api_call.
#include "native/proxy/proxy_commands.h"

namespace kv {

// The request proxy's api_call command, which forwards one request and answers the bridge with the
// outcome.
void registerProxyCommands(NativeContext& ctx, ApiProxy& proxy) {
  ctx.bridge.add(cmd::kApiCall,
                 {{"method", Arg::Text}, {"path", Arg::Text}, {"body", Arg::TextOrNull}},
                 [&proxy](const QJsonObject& args, const Reply& reply) {
                   // A null body becomes nullopt, so the proxy may send a plain GET; any
                   // non-string value also counts as no body.
                   const QJsonValue body = args.value("body");
                   proxy.call(args.value("method").toString(), args.value("path").toString(),
                              body.isString() ? std::optional(body.toString()) : std::nullopt,
                              [reply](const ProxyResult& r) {
                                // Any received HTTP status, 4xx and 5xx included, answers ok with
                                // status and body; only proxy failures use fail.
                                r.ok ? reply.ok(toJson(r.value)) : reply.fail(r.error);
                              });
                 });
}

}  // namespace kv
