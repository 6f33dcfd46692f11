// Per-frame cost of the clickable-rectangle report when nothing changed (the common case)
// and when the bubble moves every frame.
#include <benchmark/benchmark.h>

#include <QWidget>

#include "common/loop.h"
#include "ui/pet-window/pet_perch.h"
#include "ui/pet-window/pet_pointer.h"
#include "ui/pet-window/pet_window.h"

namespace {
class SilentBridge final : public kv::BridgePort {
 public:
  void call(const QString&, const QJsonObject&, kv::CallDone = {}) override {}
  void emitEvent(const QString&, const QJsonValue& = QJsonValue()) override {}
  void listen(const QString&, QObject*, kv::EventFn) override {}
};

void BM_ReportHits(benchmark::State& state) {
  kv::ManualLoop loop;
  SilentBridge bridge;
  kv::Native native(bridge);
  kv::Prefs prefs(QStringLiteral("/dev/null"));
  QWidget window;
  window.resize(260, 300);
  kv::PetWindow pet(&window, native, prefs, loop, [] { return 0.5; });
  kv::PetPerch perch(pet);
  kv::PetPointer pointer(pet, perch);
  const bool moving = state.range(0) != 0;
  double x = 10;
  pointer.shownRects = [&] { return std::vector<QRectF>{QRectF(x, 20, 120.5, 40)}; };
  for (auto _ : state) {
    if (moving) x += 1;
    pointer.reportHits();
  }
}
BENCHMARK(BM_ReportHits)->Arg(0)->Arg(1);
}  // namespace
