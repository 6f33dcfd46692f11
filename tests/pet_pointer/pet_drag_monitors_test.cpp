// Dragging and throwing the pet across monitors of scales 1, 1.5 and 2, with Qt's own screens
// (offscreen, tests/windows/mixed_scales.json). Qt keeps each screen's physical top-left and
// scales distances from it; the window commands take physical pixels divided by each
// monitor's scale:
//   P   scale 1   Qt (0, 0) 1920 x 1080      logical x 0..1920,    y 0..1080
//   L15 scale 1.5 Qt (-800, 0) 533 x 400     logical x -533.33..0, y 0..400
//   R2  scale 2   Qt (1920, 0) 800 x 600     logical x 960..1760,  y 0..600
//   A2  scale 2   Qt (0, -1200) 800 x 600    logical x 0..800,     y -600..0
// Their work areas are their full bounds.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "tests/pet_pointer/pet_fixture.h"
#include "ui/engine/physics.h"
#include "ui/native/desktop_coords.h"

using namespace kv;

namespace {

struct Monitor {
  QRectF qt;  // Qt's geometry
  double scale;
  QRectF logical;  // full bounds in desktop pixels
};
const Monitor P{{0, 0, 1920, 1080}, 1, {0, 0, 1920, 1080}};
const Monitor L15{{-800, 0, 533, 400}, 1.5, {-800 / 1.5, 0, 800 / 1.5, 400}};
const Monitor R2{{1920, 0, 800, 600}, 2, {960, 0, 800, 600}};
const Monitor A2{{0, -1200, 800, 600}, 2, {0, -600, 800, 600}};
const Monitor* const kMonitors[] = {&P, &L15, &R2, &A2};

QJsonObject areaOf(const Monitor& m) {
  const QRectF& b = m.logical;
  return test::area(b.x(), b.y(), b.width(), b.height());
}

// Qt's global position of a physical pixel, as a mouse event carries it.
QPointF qtOf(QPointF physical) {
  for (const Monitor* m : kMonitors) {
    const QPointF origin = m->qt.topLeft();
    const QPointF q = origin + (physical - origin) / m->scale;
    if (m->qt.contains(q)) return q;
  }
  ADD_FAILURE() << "no monitor at " << physical.x() << "," << physical.y();
  return physical;
}

class DragAcrossMonitors : public test::PetFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::screens().size() != 4)
      GTEST_SKIP() << "needs the offscreen platform with mixed_scales.json";
  }

  // The pet standing idle at window position `win` on monitor `on`.
  void standAt(QPointF win, const Monitor& on) {
    settle();
    pet->startIdle();
    pet->enterArea(WorkArea{on.logical.x(), on.logical.y(), on.logical.width(), on.logical.height(),
                            on.scale, "m"});
    PetWindowProbe::moveWindow(*pet, win.x(), win.y(), true);
  }
  // Moves the pointer along Qt's positions.
  void drag(QPointF pressQt, const std::vector<QPointF>& pathQt) {
    send(QEvent::MouseButtonPress, pressQt, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(s().pressed);
    for (const QPointF& q : pathQt) send(QEvent::MouseMove, q, Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(s().mode, PetMode::held);
  }
  // Lets go at Qt's position `at` onto the monitor `onto`: the pet is thrown.
  void release(QPointF at, const Monitor& onto) {
    bridge.answer("pet_work_area", areaOf(onto));
    bridge.answer("window_list", QJsonArray{});
    send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    loop.flush();
    loop.flush();
    ASSERT_EQ(s().mode, PetMode::air);
    ASSERT_TRUE(s().body);
  }

  void send(QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(130, 240), global, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(pet->surface(), &e);
  }
};

TEST_F(DragAcrossMonitors, ThePetStaysUnderThePointerAndIsThrownWithItsLastMotion) {
  struct Case {
    const char* name;
    const Monitor& from;
    QPointF win;                       // the pet's window, logical, before the press
    QPointF pressQt;                   // Qt's global position of the press (window point 130, 240)
    std::vector<QPointF> pathQt;       // Qt's global positions of the moves
    QPointF lastDesktop, prevDesktop;  // the last two of them in logical desktop pixels
    const Monitor& onto;               // where it is let go
  } cases[] = {
      {"from P onto R2, to the right",
       P,
       {800, 740},
       {930, 980},
       {{1900, 500}, {1950, 300}, {1990, 280}},
       {1030, 280},
       {990, 300},
       R2},
      {"from P onto L15, to the left",
       P,
       {800, 740},
       {930, 980},
       {{10, 300}, {-400, 300}, {-420, 290}},
       {-800 / 1.5 + 380, 290},
       {-800 / 1.5 + 400, 300},
       L15},
      {"from P onto A2, above",
       P,
       {800, 740},
       {930, 980},
       {{400, 10}, {400, -700}, {420, -720}},
       {420, -120},
       {400, -100},
       A2},
      {"from R2 back onto P",
       R2,
       {1000, 300},
       {1920 + 170, 540},
       {{2000, 500}, {1850, 500}, {1800, 480}},
       {1800, 480},
       {1850, 500},
       P},
      // Held above the floor line of the monitor under the pointer, not of the one it was
      // lifted on: from A2 (floor line y -300) down onto P (floor line y 740).
      {"from A2 down onto P, below",
       A2,
       {300, -300},
       {430, -660},
       {{430, -640}, {430, 300}, {440, 700}},
       {440, 700},
       {430, 300},
       P},
      {"from A2 down below P's floor line: along it",
       A2,
       {300, -300},
       {430, -660},
       {{430, -640}, {450, 900}, {460, 1060}},
       {460, 1060},
       {450, 900},
       P},
      // R2's logical bounds lie within P's: only the pointer's screen tells the monitor.
      {"from A2 down across P onto R2",
       A2,
       {300, -300},
       {430, -660},
       {{430, -640}, {430, 300}, {2000, 580}, {2010, 570}},
       {1050, 570},
       {1040, 580},
       R2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standAt(c.win, c.from);
    ASSERT_NO_FATAL_FAILURE(drag(c.pressQt, c.pathQt));
    // The grab offset is kept in desktop pixels: the pointer stays on the same pet pixel
    // (the window goes to whole logical pixels), above the floor line of the monitor under it.
    const QPointF want = c.lastDesktop - QPointF(130, 240);
    const double floorY = c.onto.logical.y() + areaOf(c.onto)["height"].toDouble() - 300;
    const QJsonObject moved = lastMove();
    EXPECT_NEAR(moved["x"].toDouble(), want.x(), 0.5);
    EXPECT_NEAR(moved["y"].toDouble(), std::min(floorY, want.y()), 0.5);

    ASSERT_NO_FATAL_FAILURE(release(c.pathQt.back(), c.onto));
    // Thrown from where it was let go, inside that monitor's area, with the last motion.
    EXPECT_NEAR(s().body->x, want.x(), 1e-6);
    EXPECT_GE(s().body->x, s().body->minX);
    EXPECT_LE(s().body->x, s().body->maxX);
    EXPECT_NEAR(s().body->lift, std::max(0.0, floorY - want.y()), 0.5);
    const QPointF d = c.lastDesktop - c.prevDesktop;
    const engine::ThrowVelocity v = engine::throwVelocity(d.x(), -d.y());
    EXPECT_NEAR(s().body->vx, v.vx, 1e-6);
    EXPECT_NEAR(s().body->vy, v.vy, 1e-6);
  }
}

// Let go in the very frame that crosses onto a monitor of another scale: the desktop
// positions of the last two samples are far apart, the hand moved a little.
TEST_F(DragAcrossMonitors, ReleasedAsItCrossesOntoAnotherScaleItIsThrownWithTheHandsMotion) {
  struct Case {
    const char* name;
    const Monitor& from;
    QPointF win, pressQt;
    QPointF prevPhys, lastPhys;  // the last two pointer positions, physical
    const Monitor& onto;
    QPointF motion;  // the hand's last motion in pixels of the monitor it ends on
  } cases[] = {
      {"P onto R2", P, {800, 740}, {930, 980}, {1900, 500}, {1950, 470}, R2, {25, -15}},
      {"P onto L15", P, {800, 740}, {930, 980}, {10, 300}, {-20, 279}, L15, {-20, -14}},
      {"P up onto A2", P, {800, 740}, {930, 980}, {400, 10}, {420, -20}, A2, {10, -15}},
      {"A2 down onto P", A2, {300, -300}, {430, -660}, {420, -20}, {400, 10}, P, {-20, 30}},
      {"R2 back onto P", R2, {1000, 300}, {2090, 540}, {1940, 480}, {1900, 500}, P, {-40, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standAt(c.win, c.from);
    ASSERT_NO_FATAL_FAILURE(drag(c.pressQt, {qtOf(c.prevPhys), qtOf(c.lastPhys)}));
    ASSERT_NO_FATAL_FAILURE(release(qtOf(c.lastPhys), c.onto));
    const engine::ThrowVelocity v = engine::throwVelocity(c.motion.x(), -c.motion.y());
    EXPECT_NEAR(s().body->vx, v.vx, 1e-6);
    EXPECT_NEAR(s().body->vy, v.vy, 1e-6);
  }
}

TEST(DesktopPoint, CarriesThePhysicalPixelAndTheWorkAreaOfItsScreen) {
  const std::vector<QtScreen> screens{
      {QRectF(0, 0, 1920, 1080), 1, QRectF(0, 0, 1920, 1040), "P"},
      {QRectF(1920, 0, 800, 600), 2, QRectF(1920, 20, 800, 580), "R2"},
      {QRectF(0, -1200, 800, 600), 2, QRectF(0, -1200, 800, 600), "A2"}};
  struct Case {
    QPointF qt, physical;
    double scale;
    QRectF area;
    const char* monitor;
  } cases[] = {
      {{300, 1060}, {300, 1060}, 1, {0, 0, 1920, 1040}, "P"},  // over the taskbar
      {{2020, 50}, {2120, 100}, 2, {960, 20, 800, 580}, "R2"},
      {{400, -700}, {800, -200}, 2, {0, -600, 800, 600}, "A2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monitor);
    const DesktopPoint p = desktopPoint(c.qt, screens);
    EXPECT_EQ(p.physical, c.physical);
    EXPECT_EQ(p.scale, c.scale);
    EXPECT_EQ(p.area, c.area);
    EXPECT_EQ(p.monitor, c.monitor);
  }
  EXPECT_FALSE(desktopPoint({5, 6}, {}).area.isValid());  // no screen, no area
}

TEST(ToDesktop, ConvertsWithTheScreenHoldingThePointOrTheNearest) {
  const std::vector<QtScreen> screens{{QRectF(0, 0, 1920, 1080), 1},
                                      {QRectF(-800, 0, 533, 400), 1.5},
                                      {QRectF(1920, 0, 800, 600), 2}};
  struct Case {
    const char* name;
    std::vector<QtScreen> screens;
    QPointF qt, want;
  } cases[] = {
      {"a scale-1 screen at the origin", screens, {300, 200}, {300, 200}},
      {"a scale-2 screen to the right", screens, {2020, 50}, {1060, 50}},
      {"the right edge belongs to the next screen", screens, {1920, 0}, {960, 0}},
      // Qt's rounded width leaves a sliver between the two screens.
      {"the sliver Qt's rounding leaves", screens, {-266.9, 10}, {-800 / 1.5 + 533.1, 10}},
      {"no screens", {}, {5, 6}, {5, 6}},
      {"a scale-1.5 screen to the left", screens, {-500, 300}, {-800 / 1.5 + 300, 300}},
      {"an unusable ratio counts as 1", {{QRectF(100, 0, 100, 100), 0}}, {150, 10}, {150, 10}},
  };
  for (const Case& c : cases) {
    const QPointF got = toDesktop(c.qt, c.screens);
    EXPECT_NEAR(got.x(), c.want.x(), 1e-9) << c.name;
    EXPECT_NEAR(got.y(), c.want.y(), 1e-9) << c.name;
  }
}

}  // namespace
