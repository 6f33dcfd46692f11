#pragma once
// The native side of the bridge: the command table with named, typed arguments, and the event
// bus. Calls are checked before any handler runs; answers and events are delivered later on
// the event loop, never inside the call.

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

#include "common/bridge_names.h"
#include "common/bridge_port.h"

namespace kv {

enum class Arg { Text, Number, Bool, Array, Object, TextOrNull };

struct ArgSpec {
  QString name;
  Arg type;
};

// Answers one call exactly once; copies share the call. A handler may keep it and answer
// later (asynchronous commands). Answering twice is ignored.
class Reply {
 public:
  void ok(const QJsonValue& value = QJsonValue()) const;
  void fail(const QString& text) const;
  bool answered() const;

 private:
  friend class Bridge;
  struct State;
  std::shared_ptr<State> state_;
};

using Handler = std::function<void(const QJsonObject& args, const Reply& reply)>;

class Bridge final : public QObject, public BridgePort {
  Q_OBJECT
 public:
  explicit Bridge(QObject* parent = nullptr);

  // Registers a command; a second registration of the same name replaces the first.
  void add(const QString& name, std::vector<ArgSpec> args, Handler handler);
  bool has(const QString& name) const { return commands_.contains(name); }
  // The registered names, in no particular order.
  QStringList commandNames() const { return commands_.keys(); }

  void call(const QString& command, const QJsonObject& args, CallDone done = {}) override;
  void emitEvent(const QString& event, const QJsonValue& payload = QJsonValue()) override;
  void listen(const QString& event, QObject* context, EventFn fn) override;

  // Texts with which the bridge itself refuses a call.
  static QString unknownCommandText(const QString& name);
  static QString badArgumentText(const QString& command, const QString& arg);

 private:
  struct Command {
    std::vector<ArgSpec> args;
    Handler handler;
  };
  struct Listener {
    QPointer<QObject> context;
    EventFn fn;
  };
  QHash<QString, Command> commands_;
  QHash<QString, std::vector<Listener>> listeners_;
};

}  // namespace kv
