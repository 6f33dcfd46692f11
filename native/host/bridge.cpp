/*
 * Dispatches named commands to registered handlers after checking each declared argument's JSON
 * type, and delivers answers and events later through queued calls on the bridge. Every copy of a
 * Reply shares one State, so the first answer wins and later ones are dropped. Listeners are kept
 * per event name, each tied to a context object; those whose context is gone are skipped and then
 * pruned.
 */
#include "native/host/bridge.h"

#include <QMetaObject>
#include <cmath>

namespace kv {

// Shared by every copy of one Reply; the QPointer lets a late answer be dropped once the bridge is
// destroyed.
struct Reply::State {
  QPointer<QObject> bridge;
  CallDone done;
  bool answered = false;
};

namespace {

bool matches(const QJsonValue& v, Arg type) {
  switch (type) {
    case Arg::Text:
      return v.isString();
    // A JSON number is never NaN or infinite; one of those would reach window positions.
    case Arg::Number:
      return v.isDouble() && std::isfinite(v.toDouble());
    case Arg::Bool:
      return v.isBool();
    case Arg::Array:
      return v.isArray();
    case Arg::Object:
      return v.isObject();
    case Arg::TextOrNull:
      return v.isString() || v.isNull();
  }
  return false;
}

// Queued, so the callback never runs inside call() or inside the handler that answered; without a
// callback or a bridge nothing is delivered.
void deliverLater(QObject* bridge, CallDone done, CallResult result) {
  if (!done || !bridge) return;
  QMetaObject::invokeMethod(
      bridge, [done = std::move(done), result = std::move(result)] { done(result); },
      Qt::QueuedConnection);
}

}  // namespace

void Reply::ok(const QJsonValue& value) const {
  if (!state_ || state_->answered) return;
  state_->answered = true;
  deliverLater(state_->bridge, std::move(state_->done), CallResult{true, value, {}});
}

void Reply::fail(const QString& text) const {
  if (!state_ || state_->answered) return;
  state_->answered = true;
  deliverLater(state_->bridge, std::move(state_->done), CallResult{false, QJsonValue(), text});
}

// A Reply that call() never set up counts as answered, since there is nobody to answer.
bool Reply::answered() const { return !state_ || state_->answered; }

Bridge::Bridge(QObject* parent) : QObject(parent) {}

void Bridge::add(const QString& name, std::vector<ArgSpec> args, Handler handler) {
  commands_.insert(name, Command{std::move(args), std::move(handler)});
}

QString Bridge::unknownCommandText(const QString& name) {
  return QStringLiteral("未知命令：%1").arg(name);
}

QString Bridge::badArgumentText(const QString& command, const QString& arg) {
  return QStringLiteral("命令 %1 的参数 %2 缺失或类型不对").arg(command, arg);
}

void Bridge::call(const QString& command, const QJsonObject& args, CallDone done) {
  Reply reply;
  reply.state_ = std::make_shared<Reply::State>();
  reply.state_->bridge = this;
  reply.state_->done = std::move(done);

  auto it = commands_.constFind(command);
  if (it == commands_.constEnd()) {
    reply.fail(unknownCommandText(command));
    return;
  }
  // Each declared argument is checked before the handler runs; an absent key yields an undefined
  // value, which matches no type, so the first missing or mistyped argument fails the call.
  // Undeclared keys pass through.
  for (const ArgSpec& want : it->args) {
    if (!matches(args.value(want.name), want.type)) {
      reply.fail(badArgumentText(command, want.name));
      return;
    }
  }
  // Copy: a handler may replace commands while it runs.
  Handler handler = it->handler;
  handler(args, reply);
}

void Bridge::emitEvent(const QString& event, const QJsonValue& payload) {
  QMetaObject::invokeMethod(
      this,
      [this, event, payload] {
        auto it = listeners_.find(event);
        if (it == listeners_.end()) return;
        // Copy first: a listener may add listeners while it runs.
        std::vector<Listener> now = *it;
        for (const Listener& l : now) {
          if (l.context) l.fn(payload);
        }
        // Looked up again because listen() during delivery may have rehashed the table; listeners
        // added then are not in the copy and first hear the next event.
        auto& list = listeners_[event];
        std::erase_if(list, [](const Listener& l) { return l.context.isNull(); });
      },
      Qt::QueuedConnection);
}

void Bridge::listen(const QString& event, QObject* context, EventFn fn) {
  listeners_[event].push_back(Listener{context, std::move(fn)});
}

}  // namespace kv
