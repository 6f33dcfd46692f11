#pragma once
// The contract between the interface layer and the native layer: named commands with a JSON
// object of named arguments, answered later with one JSON value or one failure text, and
// broadcast events that reach every listener, the sender included.

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>

namespace kv {

// What a command, a proxied request or a service call came to: a value when ok, otherwise a
// failure (a text; for the service client an ApiError with its code and data).
template <class T, class E = QString>
struct Outcome {
  bool ok = false;
  T value{};  // when ok
  E error{};  // when not ok
};

// A command's answer: its JSON value (null for commands that decide nothing) or failure text.
using CallResult = Outcome<QJsonValue>;

using CallDone = std::function<void(const CallResult&)>;

// The failure text of a credential command whose store refused access; the interface layer
// tells it apart from a missing token.
extern const QString kKeychainDenied;
using EventFn = std::function<void(const QJsonValue& payload)>;

class BridgePort {
 public:
  virtual ~BridgePort() = default;
  // `done` is always invoked later on the event loop, never inside call(); it may be empty
  // for fire-and-forget commands.
  virtual void call(const QString& command, const QJsonObject& args, CallDone done = {}) = 0;
  // Delivered later to every listener of `event`.
  virtual void emitEvent(const QString& event, const QJsonValue& payload = QJsonValue()) = 0;
  // The listener lives as long as `context`.
  virtual void listen(const QString& event, QObject* context, EventFn fn) = 0;
};

}  // namespace kv
