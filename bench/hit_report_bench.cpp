// Per-frame cost of the clickable-rectangle report when nothing changed (the common case)
// and when the bubble moves every frame.
#include <benchmark/benchmark.h>

#include <QWidget>

#include "bench/bench_pet.h"
#include "ui/actor/hit_reporter.h"
#include "ui/pet-window/pet_window.h"

namespace {
struct Bubble final : kv::actor::HitSource {
  double x = 10;
  std::vector<QRectF> hitRects() const override { return {QRectF(x, 20, 120.5, 40)}; }
};

void BM_ReportHits(benchmark::State& state) {
  kv::bench::BenchPet b(0.5);
  Bubble bubble;
  b.pet.hits().add(bubble);
  const bool moving = state.range(0) != 0;
  for (auto _ : state) {
    if (moving) bubble.x += 1;
    b.pet.reportHits();
  }
  b.pet.hits().remove(bubble);
}
BENCHMARK(BM_ReportHits)->Arg(0)->Arg(1);
}  // namespace
