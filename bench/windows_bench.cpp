// Cost of one click-through poller pass, the work done 50 times a second near the pet.

#include <benchmark/benchmark.h>

#include <QWidget>

#include "native/host/host_window.h"
#include "native/windows/click_through.h"
#include "native/windows/qt_window_shell.h"

namespace {

using namespace kv;

// The pointer stays still: a pass then only reads, tests and decides.
class StillPointer final : public PointerSource {
 public:
  std::optional<ScreenPoint> cursor() override { return ScreenPoint{400, 300}; }
  std::optional<bool> leftButtonDown() override { return false; }
};

std::vector<HitRect> someRects() { return {{70, 120, 120, 110}, {20, 10, 220, 60}, {0, 0, 0, 0}}; }

// Real windows through the Qt shell, with the system pointer (an X round trip on X11).
void BM_PollerPassRealWindows(benchmark::State& s) {
  ManualLoop loop;
  Bridge bridge;
  PetState state;
  WindowRegistry registry;
  HostWindow pet(windowDef(labels::kPet));
  HostWindow visitor(windowDef(labels::kVisitor));
  registry.put(labels::kPet, &pet);
  registry.put(labels::kVisitor, &visitor);
  pet.move(300, 200);
  pet.show();
  visitor.show();
  state.pet_hits = someRects();
  state.visitor_hits = someRects();
  QtWindowShell shell(registry);
  auto pointer = makeSystemPointer();
  ClickThroughPoller poller(shell, *pointer, state, bridge, loop);
  for (auto _ : s) poller.poll();
}
BENCHMARK(BM_PollerPassRealWindows);

// The poller's own logic with both windows present and nothing to switch.
void BM_PollerPassLogicOnly(benchmark::State& s) {
  ManualLoop loop;
  Bridge bridge;
  PetState state;
  WindowRegistry registry;
  HostWindow pet(windowDef(labels::kPet));
  registry.put(labels::kPet, &pet);
  pet.move(300, 200);
  state.pet_hits = someRects();
  QtWindowShell shell(registry);
  StillPointer pointer;
  ClickThroughPoller poller(shell, pointer, state, bridge, loop);
  for (auto _ : s) poller.poll();
}
BENCHMARK(BM_PollerPassLogicOnly);

}  // namespace
