/*
 * Records each command and event, answers commands from the scripted responders, and hands answers
 * and event deliveries to the loop with zero delay, so callers see them only when the loop runs.
 */
#include "tests/support/fake_bridge.h"

namespace kv::test {

void FakeBridge::call(const QString& command, const QJsonObject& args, CallDone done) {
  calls.push_back({command, args});
  CallResult result{true, QJsonValue(), {}};
  // An unscripted command succeeds with a null value.
  if (auto it = responders_.find(command); it != responders_.end()) result = it->second(args);
  // The answer is deferred so `done` never runs inside `call`.
  if (done) loop_.after(0, [done = std::move(done), result] { done(result); });
}

void FakeBridge::emitEvent(const QString& event, const QJsonValue& payload) {
  events.emplace_back(event, payload);
  loop_.after(0, [this, event, payload] {
    auto it = listeners_.find(event);
    if (it == listeners_.end()) return;
    // Iterates a copy, so a listener that registers during delivery cannot invalidate the loop.
    auto now = it->second;
    for (auto& [ctx, fn] : now) fn(payload);
  });
}

void FakeBridge::listen(const QString& event, QObject* context, EventFn fn) {
  listeners_[event].emplace_back(context, std::move(fn));
}

std::vector<FakeBridge::Call> FakeBridge::callsOf(const QString& command) const {
  std::vector<Call> out;
  for (const Call& c : calls)
    if (c.command == command) out.push_back(c);
  return out;
}

}  // namespace kv::test
