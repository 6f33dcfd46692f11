// The window commands on four monitors of scales 1, 1.5 and 2 (the offscreen platform with
// mixed_scales.json, physical pixels):
//   P   1920 x 1080 at (0, 0),      scale 1   logical x 0..1920,        y 0..1080
//   L15  800 x  600 at (-800, 0),   scale 1.5 logical x -533.33..0,     y 0..400
//   R2  1600 x 1200 at (1920, 0),   scale 2   logical x 960..1760,      y 0..600
//   A2  1600 x 1200 at (0, -1200),  scale 2   logical x 0..800,         y -600..0
// Qt's own sizes of L15 are rounded (533 x 400), its top-left kept at (-800, 0).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "fake_shell.h"
#include "native/host/host_window.h"
#include "native/observe/desktop_observer.h"
#include "native/windows/desktop_hints.h"
#include "native/windows/qt_window_shell.h"
#include "native/windows/window_manager.h"

using namespace kv;

namespace {

QScreen* screenNamed(const QString& name) {
  for (QScreen* s : QGuiApplication::screens())
    if (s->name() == name) return s;
  return nullptr;
}

class MixedScales : public ::testing::Test {
 protected:
  ManualLoop loop;
  PetState state;
  WindowRegistry registry;
  Bridge bridge;
  NativeContext ctx{bridge, state, registry, loop};
  std::unique_ptr<HostWindow> pet;
  test::FakePointer* pointer = nullptr;
  std::unique_ptr<WindowManager> manager;

  void SetUp() override {
    if (QGuiApplication::screens().size() != 4 || !screenNamed("L15"))
      GTEST_SKIP() << "needs the offscreen platform with mixed_scales.json";
    auto p = std::make_unique<test::FakePointer>();
    pointer = p.get();
    manager = std::make_unique<WindowManager>(ctx, std::make_unique<QtWindowShell>(registry),
                                              std::move(p));
    manager->registerCommands();
    pet = std::make_unique<HostWindow>(windowDef(labels::kPet));
    registry.put(labels::kPet, pet.get());
    pet->show();
  }

  CallResult call(const QString& command, const QJsonObject& args = {}) {
    std::optional<CallResult> got;
    bridge.call(command, args, [&](const CallResult& r) { got = r; });
    for (int i = 0; i < 20 && !got; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(got.has_value()) << command.toStdString();
    return got.value_or(CallResult{});
  }

  // Where the window's top-left is in physical pixels.
  PhysPoint physical() {
    const QScreen* s = pet->screen();
    return qtToPhysical(pet->pos(), s->geometry().topLeft(), s->devicePixelRatio());
  }
};

void expectArea(const WorkArea& a, const WorkArea& want) {
  EXPECT_NEAR(a.x, want.x, 1e-9);
  EXPECT_NEAR(a.y, want.y, 1e-9);
  EXPECT_NEAR(a.width, want.width, 1e-9);
  EXPECT_NEAR(a.height, want.height, 1e-9);
  EXPECT_EQ(a.scale, want.scale);
  EXPECT_EQ(a.monitor, want.monitor);
}

}  // namespace

// The work area keeps its fractions: 800 x 600 physical at 1.5 is 533.33 x 400, not Qt's
// rounded 533 converted back.
TEST_F(MixedScales, WorkAreasKeepTheirFractions) {
  QScreen* l15 = screenNamed("L15");
  ASSERT_EQ(l15->devicePixelRatio(), 1.5);
  if (!desktop::screenPixels(l15)) GTEST_SKIP() << "no pixels of the platform's own here";
  pet->move(l15->geometry().topLeft() + QPoint(10, 10));
  ASSERT_EQ(pet->screen(), l15);
  const CallResult r = call(cmd::kPetWorkArea);
  ASSERT_TRUE(r.ok);
  expectArea(workAreaFrom(r.value.toObject()), {-800 / 1.5, 0, 800 / 1.5, 400, 1.5, "L15"});

  // Just inside its right edge, where the rounded size would already have ended.
  const CallResult at = call(cmd::kMonitorAreaAt, {{"x", -0.2}, {"y", 399.8}});
  ASSERT_TRUE(at.ok);
  expectArea(workAreaFrom(at.value.toObject()), {-800 / 1.5, 0, 800 / 1.5, 400, 1.5, "L15"});

  // Observation sees the same whole monitor (a window covering it is full screen).
  bool seen = false;
  for (const observe::Monitor& m : currentMonitors()) {
    if (m.scale != 1.5) continue;
    seen = true;
    EXPECT_EQ(m.x, -800);
    EXPECT_EQ(m.width, 800);
    EXPECT_EQ(m.height, 600);
  }
  EXPECT_TRUE(seen);
}

// Outside a drag a position is taken in the units of the monitor it lies on (the window's own
// where logical bounds overlap); while the pet is carried, in those of the monitor under the
// pointer.
TEST_F(MixedScales, MovesLandOnThePhysicalPixelOfTheirMonitor) {
  struct Case {
    const char* name;
    PhysPoint from;                      // where the window is before (physical)
    double x, y;                         // pet_move
    std::optional<ScreenPoint> carried;  // the pointer during a drag (physical)
    PhysPoint want;
  } cases[] = {
      {"on P", {100, 100}, 300, 200, {}, {300, 200}},
      {"from P onto L15", {100, 100}, -400, 100, {}, {-600, 150}},
      {"from P onto A2", {100, 100}, 100, -300, {}, {200, -600}},
      {"within R2, overlapping P's units", {2400, 100}, 1100, 100, {}, {2200, 200}},
      {"within P, overlapping R2's units", {100, 100}, 1100, 100, {}, {1100, 100}},
      // The window's middle decides: the pet's box may hang over its monitor's left edge.
      {"within R2, over its left edge", {2000, 100}, 950, 100, {}, {1900, 200}},
      {"carried from P onto R2", {1700, 100}, 1000, 100, ScreenPoint{2100, 300}, {2000, 200}},
      {"carried from R2 back onto P", {2000, 200}, 1800, 100, ScreenPoint{1850, 200}, {1800, 100}},
      {"carried from P onto L15", {100, 100}, -60, 100, ScreenPoint{-30, 240}, {-90, 150}},
      {"carried from P onto A2", {100, 100}, 100, -100, ScreenPoint{200, -50}, {200, -200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.dragging = false;
    const QScreen* s = nullptr;
    for (QScreen* each : QGuiApplication::screens()) {
      const PhysRect b = QtWindowShell::monitorFrom(each).bounds;
      if (b.x <= c.from.x && c.from.x < b.x + b.w && b.y <= c.from.y && c.from.y < b.y + b.h)
        s = each;
    }
    ASSERT_TRUE(s);
    pet->move(physicalToQt(c.from, s->geometry().topLeft(), s->devicePixelRatio()).toPoint());
    ASSERT_EQ(pet->screen(), s);
    state.dragging = c.carried.has_value();
    pointer->at = c.carried;
    ASSERT_TRUE(call(cmd::kPetMove, {{"x", c.x}, {"y", c.y}}).ok);
    const PhysPoint p = physical();
    EXPECT_NEAR(p.x, c.want.x, 1);
    EXPECT_NEAR(p.y, c.want.y, 1);
  }
}
