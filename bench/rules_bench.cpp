// Per-frame rules (run at display rate while the pet moves) and the notice queue under a
// large sync answer.
#include <benchmark/benchmark.h>

#include "ui/engine/physics.h"
#include "ui/interact.h"
#include "ui/notices.h"

using namespace kv;
using namespace kv::engine;

// A fresh body each iteration, stepped until it settles; the 1000-frame cap keeps a body that
// never settles from hanging the benchmark.
static void BM_BodyStepFallAndSettle(benchmark::State& state) {
  for (auto _ : state) {
    Body b = bodyNew(100, 500, 14, 6, 0, 1800);
    int frames = 0;
    while (!bodyStep(b).settled && frames < 1000) ++frames;
    benchmark::DoNotOptimize(frames);
  }
}
BENCHMARK(BM_BodyStepFallAndSettle);

static void BM_SwingFrame(benchmark::State& state) {
  Swing s = swingNew();
  int i = 0;
  for (auto _ : state) {
    // The drive cycles through -4, -3, ... 4 and repeats.
    swingDrive(s, (i++ % 9) - 4);
    swingStep(s);
    benchmark::DoNotOptimize(airTransform(true, s.angle, 10, 0));
  }
}
BENCHMARK(BM_SwingFrame);

static void BM_AirTransform(benchmark::State& state) {
  double vx = -30;
  for (auto _ : state) {
    benchmark::DoNotOptimize(airTransform(false, 0, 40, vx));
    // vx climbs from -30 in steps of 0.5 and wraps back to -30 after reaching 30.5.
    vx = vx > 30 ? -30 : vx + 0.5;
  }
}
BENCHMARK(BM_AirTransform);

static void BM_StrokeFeed(benchmark::State& state) {
  StrokeTracker s = strokeNew();
  qint64 t = 0;
  for (auto _ : state) {
    t += 16;
    // t advances 16 ms a frame, so t / 64 changes every fourth frame: t = 16 to 48 feeds 130, t =
    // 64 to 112 feeds 100.
    benchmark::DoNotOptimize(strokeFeed(s, (t / 64) % 2 ? 100 : 130, t));
  }
}
BENCHMARK(BM_StrokeFeed);

// A sync answer of n fresh entries against a full seen list.
static void BM_AcceptLargeBatch(benchmark::State& state) {
  // Distinct ids; counts cycle 1 to 3 and created_at cycles 0 to 96, so many entries share a
  // timestamp.
  std::vector<Notice> batch;
  for (int i = 0; i < state.range(0); ++i) {
    Notice n;
    n.id = QStringLiteral("e%1").arg(i);
    n.ids = {QStringLiteral("n%1").arg(i)};
    n.count = 1 + i % 3;
    n.created_at = i % 97;
    batch.push_back(n);
  }
  QStringList seen;
  // The seen list is filled to its limit, and none of its entries match a batch entry.
  for (int i = 0; i < notices::SEEN_LIMIT; ++i) seen << QStringLiteral("old%1:1").arg(i);
  for (auto _ : state) {
    // A new queue each iteration, so every accept starts from the same state.
    notices::Queue q = notices::queueNew(seen);
    benchmark::DoNotOptimize(notices::accept(q, batch, false));
    benchmark::DoNotOptimize(notices::openIds(q));
  }
  state.SetComplexityN(state.range(0));
}
// n = 8, 64, 512 and 4096; Complexity fits the time against n.
BENCHMARK(BM_AcceptLargeBatch)->RangeMultiplier(8)->Range(8, 4096)->Complexity();
