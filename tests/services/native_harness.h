#pragma once
// A native context around a real bridge, and a call that waits for its answer on the event
// loop, for the services and proxy tests.

#include <QCoreApplication>
#include <QTest>
#include <deque>
#include <optional>

#include "native/host/context.h"
#include "native/services/credential_store.h"

namespace kv::test {

struct NativeHarness {
  Bridge bridge;
  PetState state;
  WindowRegistry windows;
  QtLoop loop;
  NativeContext ctx{bridge, state, windows, loop};

  CallResult call(const QString& cmd, const QJsonObject& args = {}, int timeoutMs = 15000) {
    std::optional<CallResult> got;
    bridge.call(cmd, args, [&](const CallResult& r) { got = r; });
    if (!QTest::qWaitFor([&] { return got.has_value(); }, timeoutMs)) {
      return CallResult{false, QJsonValue(), QStringLiteral("<no answer>")};
    }
    return *got;
  }
};

// A credential store in memory that answers later, like the real one, and counts its uses.
class MemoryStore final : public CredentialStore {
 public:
  std::optional<QString> value;
  QString failWith;  // non-empty: every operation fails with this text
  int reads = 0, writes = 0, removes = 0;

  void read(std::function<void(const TokenRead&)> done) override {
    ++reads;
    TokenRead r;
    if (!failWith.isEmpty())
      r = {TokenRead::Failed, {}, failWith};
    else if (value)
      r = {TokenRead::Found, *value, {}};
    later([done, r] { done(r); });
  }
  void write(const QString& token, StoreDone done) override {
    ++writes;
    if (failWith.isEmpty()) value = token;
    later([done, e = failWith] { done(e); });
  }
  void remove(StoreDone done) override {
    ++removes;
    if (failWith.isEmpty()) value.reset();
    later([done, e = failWith] { done(e); });
  }

 private:
  static void later(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
  }
};

}  // namespace kv::test
