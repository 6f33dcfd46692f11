// Dragging and throwing the pet across monitors of scales 1, 1.5 and 2, with Qt's own screens
// (offscreen, tests/windows/mixed_scales.json). Qt keeps each screen's physical top-left and
// scales distances from it; the window commands take physical pixels divided by each
// monitor's scale:
//   P   scale 1   Qt (0, 0) 1920 x 1080      logical x 0..1920,    y 0..1080
//   L15 scale 1.5 Qt (-800, 0) 533 x 400     logical x -533.33..0, y 0..400
//   R2  scale 2   Qt (1920, 0) 800 x 600     logical x 960..1760,  y 0..600
//   A2  scale 2   Qt (0, -1200) 800 x 600    logical x 0..800,     y -600..0

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "tests/pet_pointer/pet_fixture.h"
#include "ui/engine/physics.h"
#include "ui/native/desktop_coords.h"

using namespace kv;

namespace {

class DragAcrossMonitors : public test::PetFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::screens().size() != 4)
      GTEST_SKIP() << "needs the offscreen platform with mixed_scales.json";
  }

  void send(QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(130, 240), global, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(pet->surface(), &e);
  }
};

TEST_F(DragAcrossMonitors, ThePetStaysUnderThePointerAndIsThrownWithItsLastMotion) {
  struct Case {
    const char* name;
    QPointF win;                       // the pet's window, logical, before the press
    QPointF pressQt;                   // Qt's global position of the press (window point 130, 240)
    std::vector<QPointF> pathQt;       // Qt's global positions of the moves
    QPointF lastDesktop, prevDesktop;  // the last two of them in logical desktop pixels
    QJsonObject area;                  // the work area where it is let go
  } cases[] = {
      {"from P onto R2, to the right",
       {800, 740},
       {930, 980},
       {{1900, 500}, {1950, 300}, {1990, 280}},
       {1030, 280},
       {990, 300},
       test::area(960, 0, 800, 600)},
      {"from P onto L15, to the left",
       {800, 740},
       {930, 980},
       {{10, 300}, {-400, 300}, {-420, 290}},
       {-800 / 1.5 + 380, 290},
       {-800 / 1.5 + 400, 300},
       test::area(-800 / 1.5, 0, 800 / 1.5, 400)},
      {"from P onto A2, above",
       {800, 740},
       {930, 980},
       {{400, 10}, {400, -700}, {420, -720}},
       {420, -120},
       {400, -100},
       test::area(0, -600, 800, 600)},
      {"from R2 back onto P",
       {1000, 300},
       {1920 + 170, 540},
       {{2000, 500}, {1850, 500}, {1800, 480}},
       {1800, 480},
       {1850, 500},
       test::area(0, 0, 1920, 1040)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settle();
    pet->startIdle();
    pet->moveWindow(c.win.x(), c.win.y(), true);
    bridge.answer("pet_work_area", c.area);
    bridge.answer("window_list", QJsonArray{});

    send(QEvent::MouseButtonPress, c.pressQt, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(s().pressed);
    for (const QPointF& q : c.pathQt) send(QEvent::MouseMove, q, Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(s().mode, PetMode::held);
    // The grab offset is kept in desktop pixels: the pointer stays on the same pet pixel
    // (the window goes to whole logical pixels).
    const QPointF want = c.lastDesktop - QPointF(130, 240);
    const QJsonObject moved = lastMove();
    EXPECT_NEAR(moved["x"].toDouble(), want.x(), 0.5);
    EXPECT_NEAR(moved["y"].toDouble(), std::min(pet->floorY(), want.y()), 0.5);

    send(QEvent::MouseButtonRelease, c.pathQt.back(), Qt::LeftButton, Qt::NoButton);
    loop.flush();
    loop.flush();
    ASSERT_EQ(s().mode, PetMode::air);
    ASSERT_TRUE(s().body);
    // Thrown from where it was let go, inside that monitor's area, with the last motion.
    EXPECT_NEAR(s().body->x, want.x(), 1e-6);
    EXPECT_GE(s().body->x, s().body->minX);
    EXPECT_LE(s().body->x, s().body->maxX);
    const QPointF d = c.lastDesktop - c.prevDesktop;
    const engine::ThrowVelocity v = engine::throwVelocity(d.x(), -d.y());
    EXPECT_NEAR(s().body->vx, v.vx, 1e-6);
    EXPECT_NEAR(s().body->vy, v.vy, 1e-6);
  }
}

}  // namespace

namespace {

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
      {"an unusable ratio counts as 1", {{QRectF(100, 0, 100, 100), 0}}, {150, 10}, {150, 10}},
  };
  for (const Case& c : cases) {
    const QPointF got = toDesktop(c.qt, c.screens);
    EXPECT_NEAR(got.x(), c.want.x(), 1e-9) << c.name;
    EXPECT_NEAR(got.y(), c.want.y(), 1e-9) << c.name;
  }
}

}  // namespace
