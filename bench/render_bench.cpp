// Cost of drawing the pet: one frame blit at each size, with and without a transform, and a
// controller frame whose picture did not change (the resting case).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "bench/bench_pet.h"

static void initAssets() { Q_INIT_RESOURCE(assets); }

namespace {
kv::sprite::Sheet benchSheet() {
  initAssets();
  QImage img(QStringLiteral(":/static/template-pet.png"));
  if (img.isNull()) {
    img = QImage(24 * 192, 168, QImage::Format_ARGB32);
    img.fill(Qt::red);
  }
  return kv::sprite::sheetFrom(img.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                               kv::sprite::SheetPlan{"", 24, 1, 24});
}

const double kUnits[] = {1.5, 2, 2.5};

void BM_DrawPet(benchmark::State& state) {
  const kv::sprite::Sheet sheet = benchSheet();
  QImage surface(260, 300, QImage::Format_ARGB32_Premultiplied);
  kv::sprite::DrawOptions o;
  o.unit = kUnits[state.range(0)];
  o.x = std::round((260 - 64 * o.unit) / 2);
  o.y = 300 - 56 * o.unit - 4;
  o.flip = state.range(1) != 0;
  o.r = state.range(2) ? 12 : 0;
  o.ox = 0.5;
  o.oy = state.range(2) ? 0.55 : 1;
  int frame = 0;
  for (auto _ : state) {
    surface.fill(Qt::transparent);
    QPainter p(&surface);
    o.frame = frame++ % 24;
    kv::sprite::drawPet(p, sheet, o, nullptr, {}, {});
  }
}
// Args: size (small, medium, large), facing left, rotated (in the air).
BENCHMARK(BM_DrawPet)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})->ArgNames({"size", "flip", "rot"});

kv::actor::Look benchLook() {
  kv::actor::Look look;
  look.sheet = benchSheet();
  return look;
}

void BM_TickUnchanged(benchmark::State& state) {
  kv::bench::BenchPet b(0.9);
  kv::PetWindow& pet = b.pet;
  pet.setLook(benchLook());
  pet.startIdle();
  pet.render(double(b.loop.nowMs()));
  for (auto _ : state) pet.render(double(b.loop.nowMs()));  // same frame: no repaint asked
}
BENCHMARK(BM_TickUnchanged);

// A whole resting tick: mode work, render and scheduling of the next one.
void BM_TickResting(benchmark::State& state) {
  kv::bench::BenchPet b(0.9);
  kv::PetWindow& pet = b.pet;
  pet.setLook(benchLook());
  pet.startIdle();
  for (auto _ : state) pet.tick(b.loop.nowMs());
}
BENCHMARK(BM_TickResting);
}  // namespace
