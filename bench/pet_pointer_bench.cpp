// Per-frame cost of the clickable-rectangle report when nothing changed (the common case)
// and when the bubble moves every frame.
#include <benchmark/benchmark.h>

#include <QWidget>

#include "bench/bench_pet.h"
#include "ui/pet-window/pet_perch.h"
#include "ui/pet-window/pet_pointer.h"
#include "ui/pet-window/pet_window.h"

namespace {
void BM_ReportHits(benchmark::State& state) {
  kv::bench::BenchPet b(0.5);
  kv::PetPerch perch(b.pet);
  kv::PetPointer pointer(b.pet, perch);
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
