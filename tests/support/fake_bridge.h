#pragma once
// A bridge for controller tests: records every command and event, answers from a script,
// and delivers answers and events through the manual loop so nothing runs inside a call.

#include <QJsonObject>
#include <deque>
#include <map>
#include <vector>

#include "common/bridge_port.h"
#include "common/loop.h"

namespace kv::test {

class FakeBridge final : public BridgePort {
 public:
  explicit FakeBridge(Loop& loop) : loop_(loop) {}

  struct Call {
    QString command;
    QJsonObject args;
  };
  using Responder = std::function<CallResult(const QJsonObject& args)>;

  // Answers every call of `command` with the responder; unscripted commands answer null.
  void on(const QString& command, Responder r) { responders_[command] = std::move(r); }
  void answer(const QString& command, const QJsonValue& value) {
    on(command, [value](const QJsonObject&) { return CallResult{true, value, {}}; });
  }
  void refuse(const QString& command, const QString& text) {
    on(command, [text](const QJsonObject&) { return CallResult{false, {}, text}; });
  }

  void call(const QString& command, const QJsonObject& args, CallDone done = {}) override;
  void emitEvent(const QString& event, const QJsonValue& payload = QJsonValue()) override;
  void listen(const QString& event, QObject* context, EventFn fn) override;

  std::vector<Call> calls;
  std::vector<std::pair<QString, QJsonValue>> events;
  std::vector<Call> callsOf(const QString& command) const;
  void clear() {
    calls.clear();
    events.clear();
  }

 private:
  Loop& loop_;
  std::map<QString, Responder> responders_;
  std::map<QString, std::vector<std::pair<QObject*, EventFn>>> listeners_;
};

}  // namespace kv::test
