// What one display frame costs while the pet walks, fetches the ball and is petted: the frame
// loop's work and the repaint it asks for, painted into the shown window as Qt does it. Each
// iteration is one display frame of virtual time and the event loop's pass after it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QJsonObject>
#include <functional>

#include "bench/bench_pet.h"

static void initCareAssets() { Q_INIT_RESOURCE(assets); }

namespace {

kv::actor::Look templateLook() {
  initCareAssets();
  kv::actor::Look look;
  look.sheet = kv::sprite::sheetFrom(QImage(QStringLiteral(":/static/template-pet.png")),
                                     kv::sprite::SheetPlan{"", 24, 1, 24});
  return look;
}

enum class Doing { walking, fetching, petted };

// The measured frames, apart from the set-up, so that an instruction count can take them alone
// (valgrind --tool=callgrind --toggle-collect='*measureFrames*').
[[gnu::noinline]] void measureFrames(benchmark::State& state, const std::function<void()>& frame) {
  for (auto _ : state) frame();
}

void frames(benchmark::State& state, Doing doing) {
  kv::bench::BenchPet b(0.5);
  kv::PetWindow& pet = b.pet;
  kv::PetCare& care = b.parts.care;
  // The pointer is far to the left: the ball is brought back that way.
  b.bridge.answers[kv::cmd::kPetCursor] = QJsonObject{{"x", -300}, {"y", 100}};
  pet.setLook(templateLook());
  b.window.show();
  pet.start();
  pet.standAt(600);
  int frame = 0;
  auto keepBusy = [&] {
    const kv::PetMode m = pet.state().mode;
    switch (doing) {
      case Doing::walking:
        if (m != kv::PetMode::walk) pet.startWalk();
        break;
      case Doing::fetching:
        if (m != kv::PetMode::fetch) {
          // Three games in ten minutes tire it: the games here are ten minutes apart.
          b.loop.setWall(b.loop.wallMs() + 11 * 60 * 1000);
          pet.standAt(600);
          care.throwBall();
        }
        break;
      case Doing::petted:
        if (m != kv::PetMode::react) care.petIt();
        break;
    }
  };
  auto oneFrame = [&] {
    keepBusy();
    b.loop.advance(frame++ % 3 == 0 ? 16 : 17);  // 60 frames a second on whole milliseconds
    QCoreApplication::processEvents();
  };
  for (int i = 0; i < 120; ++i) oneFrame();  // into the play before measuring
  const qint64 paints0 = pet.repaints();
  measureFrames(state, oneFrame);
  state.counters["paints/frame"] =
      benchmark::Counter(double(pet.repaints() - paints0) / double(state.iterations()));
}

void BM_FrameWalking(benchmark::State& state) { frames(state, Doing::walking); }
void BM_FrameFetching(benchmark::State& state) { frames(state, Doing::fetching); }
void BM_FramePetted(benchmark::State& state) { frames(state, Doing::petted); }
// A minute of frames each.
BENCHMARK(BM_FrameWalking)->Iterations(3600);
BENCHMARK(BM_FrameFetching)->Iterations(3600);
BENCHMARK(BM_FramePetted)->Iterations(3600);

}  // namespace
