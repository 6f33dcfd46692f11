#pragma once
// The pet as the program assembles it, for benchmarks: manual clock, a bridge that swallows every
// command (the benchmarks measure the pet, not the bridge) and a 260 x 300 window.

#include <QWidget>

#include "common/bridge_port.h"
#include "common/loop.h"
#include "ui/pet-window/pet_parts.h"

namespace kv::bench {

class QuietBridge final : public BridgePort {
 public:
  void call(const QString&, const QJsonObject&, CallDone = {}) override {}
  void emitEvent(const QString&, const QJsonValue& = QJsonValue()) override {}
  void listen(const QString&, QObject*, EventFn) override {}
};

struct BenchPet {
  explicit BenchPet(double randomValue)
      : parts(sized(window), bridge, loop,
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
