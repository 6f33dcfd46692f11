#pragma once
// The pet as the program assembles it, for benchmarks: manual clock, a bridge that swallows every
// command (the benchmarks measure the pet, not the bridge) and a 260 x 300 window.

#include <QJsonValue>
#include <QWidget>
#include <map>

#include "common/bridge_port.h"
#include "common/loop.h"
#include "ui/pet-window/pet_parts.h"

namespace kv::bench {

class QuietBridge final : public BridgePort {
 public:
  // Commands answered later on the loop, with these values (for a pet that must hear back,
  // such as where the pointer is when it brings the ball).
  explicit QuietBridge(Loop& loop) : loop_(loop) {}
  std::map<QString, QJsonValue> answers;

  void call(const QString& command, const QJsonObject&, CallDone done = {}) override {
    const auto it = answers.find(command);
    if (it == answers.end() || !done) return;
    loop_.after(0, [done = std::move(done), v = it->second] { done(CallResult{true, v, {}}); });
  }
  void emitEvent(const QString&, const QJsonValue& = QJsonValue()) override {}
  void listen(const QString&, QObject*, EventFn) override {}

 private:
  Loop& loop_;
};

struct BenchPet {
  explicit BenchPet(double randomValue)
      : bridge(loop),
        parts(sized(window), bridge, loop,
              PetPartsOptions{.prefsFile = QStringLiteral("/tmp/kv-bench-prefs.ini"),
                              .petRand = [randomValue] { return randomValue; }}),
        pet(parts.pet) {}

  ManualLoop loop;
  QuietBridge bridge;
  QWidget window;
  PetParts parts;
  PetWindow& pet;

 private:
  // The controller lays out against the window's size when it is created.
  static QWidget* sized(QWidget& w) {
    w.resize(260, 300);
    return &w;
  }
};

}  // namespace kv::bench
