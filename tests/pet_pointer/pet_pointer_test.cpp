/*
 * Tests the pet's pointer handling by calling PetPointer's press, move, finishDrag and contextMenu
 * directly, or by sending Qt mouse events to the pet's surface, then checking the pet's state and
 * the bridge calls it made. The frame loop is advanced or flushed between steps so that timers and
 * bridge replies arrive: a release asks for the work area and then the window list, so two flushes
 * are needed before the pet leaves the held mode. The window point (130, 240) is the middle of the
 * pet's box and is used as the grab point throughout.
 */
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <cmath>

#include "tests/pet_pointer/pet_fixture.h"

using namespace kv;
using kv::test::area;
using kv::test::win;

namespace {

// Counts the three tap signals so that each case can compare them; the counters are reset by the
// tests themselves.
class PointerTest : public test::PetFixture {
 public:
  PointerTest() {
    QObject::connect(pointer, &PetPointer::singleTap, [this] { ++singles; });
    QObject::connect(pointer, &PetPointer::doubleTap, [this] { ++doubles; });
    QObject::connect(pointer, &PetPointer::secondaryClick, [this] { ++secondaries; });
  }
  // Window point (wx, wy) of the pet window as it stands now.
  QPointF screenOf(double wx, double wy) { return {s().winX + wx, s().winY + wy}; }
  // Presses at a window point, giving the pointer both that local point and the matching screen
  // point derived from the window's current position.
  void pressAt(double wx, double wy, Qt::MouseButton b = Qt::LeftButton,
               Qt::KeyboardModifiers m = Qt::NoModifier) {
    pointer->press({wx, wy}, screenOf(wx, wy), b, m);
  }
  // A press and release at one spot with no move in between, so it never passes the lift
  // threshold.
  void tap() {
    pressAt(130, 240);
    pointer->finishDrag();
  }
  // Press in the middle of the box, move beyond the threshold and then by (dx, dy) steps.
  void dragBy(std::initializer_list<QPointF> steps) {
    // The steps add up: {10, 0} then {5, 0} leaves the pointer 15 px right of the press point, not
    // 5.
    pressAt(130, 240);
    QPointF at = screenOf(130, 240);
    for (const QPointF& d : steps) {
      at += d;
      pointer->move(at);
    }
  }

  int singles = 0, doubles = 0, secondaries = 0;
};

// Each case runs on a fresh bridge with the account bound or not; an unbound single tap opens the
// "bind" window instead of emitting singleTap.
TEST_F(PointerTest, TapDoubleTapAndSecondaryClickAreToldApart) {
  struct Case {
    const char* name;
    bool bound;
    std::function<void(PointerTest&)> script;
    int singles, doubles, secondaries, bindOpens;
  } cases[] = {
      {"one tap, unbound", false, [](PointerTest& t) { t.tap(); }, 0, 0, 0, 1},
      {"one tap, bound", true, [](PointerTest& t) { t.tap(); }, 1, 0, 0, 0},
      {"two taps within 260 ms", true,
       [](PointerTest& t) {
         t.tap();
         // 200 ms between taps is close enough to merge them into one doubleTap.
         t.loop.advance(200);
         t.tap();
       },
       0, 1, 0, 0},
      {"two taps 300 ms apart", true,
       [](PointerTest& t) {
         t.tap();
         // At 300 ms apart the first tap is already reported alone, so two singles are counted.
         t.loop.advance(300);
         t.tap();
       },
       2, 0, 0, 0},
      {"a shaky tap (3 + 2 px)", true,
       [](PointerTest& t) {
         t.pressAt(130, 240);
         t.pointer->move(t.screenOf(133, 242));
         t.pointer->finishDrag();
       },
       1, 0, 0, 0},
      {"ctrl with the primary button", true,
       [](PointerTest& t) { t.pressAt(130, 240, Qt::LeftButton, Qt::ControlModifier); }, 0, 0, 1,
       0},
      {"right click after a left tap", true,
       [](PointerTest& t) {
         t.tap();
         t.loop.advance(100);
         // The pending left tap is dropped rather than reported: this case expects zero singles.
         t.pressAt(130, 240, Qt::RightButton);  // the platform's context menu event follows
         t.pointer->contextMenu({130, 240});
       },
       0, 0, 1, 0},
      {"right click beside the box", true,
       [](PointerTest& t) {
         // 9 px left of the box's left edge at 66 lies outside the press margin.
         t.pointer->contextMenu({66 - 9, 240});
       },
       0, 0, 0, 0},
      {"right click above the box", true,
       [](PointerTest& t) {
         t.pointer->contextMenu({130, 184 - 9});
       },
       0, 0, 0, 0},
      {"right click below the box still counts", true,
       [](PointerTest& t) {
         // The last window row, 299, is below the box bottom at 296 and still counts for the
         // context menu.
         t.pointer->contextMenu({130, 299});
       },
       0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    singles = doubles = secondaries = 0;
    bridge.clear();
    PetAccountProbe::setBound(parts->account, c.bound);
    c.script(*this);
    // Lets any pending tap timer fire before counting, so a lone tap gets reported.
    loop.advance(1000);
    EXPECT_EQ(singles, c.singles) << c.name;
    EXPECT_EQ(doubles, c.doubles) << c.name;
    EXPECT_EQ(secondaries, c.secondaries) << c.name;
    const auto opens = callsOf("open_window");
    EXPECT_EQ(int(opens.size()), c.bindOpens) << c.name;
    for (const auto& o : opens) EXPECT_EQ(o.args["label"].toString(), "bind");
    // Whatever the case did, the pet must not be left held or pressed.
    EXPECT_NE(s().mode, PetMode::held) << c.name;
    EXPECT_FALSE(s().pressed) << c.name;
  }
}

// Ctrl with the left button, the right button and the middle button must all leave no press, no
// drag call and no tap waiting.
TEST_F(PointerTest, SecondaryPressesStartNoDragAndNoTap) {
  pressAt(130, 240, Qt::LeftButton, Qt::ControlModifier);
  pressAt(130, 240, Qt::RightButton);
  pressAt(130, 240, Qt::MiddleButton);
  EXPECT_FALSE(s().pressed);
  EXPECT_EQ(count("pet_drag"), 0u);
  EXPECT_FALSE(pointer->tapPending());
}

// The box spans x 66..194 and y 184..296. Presses up to 8 px outside it on the left, right or top
// still grab; at 9 px they miss. Below the bottom edge there is no margin, so row 297 misses.
TEST_F(PointerTest, PressAreaHasAMarginExceptBelow) {
  struct Case {
    double x, y;
    bool grabs;
  } cases[] = {
      {66 - 8, 184 - 8, true},     {66 + 128 + 8, 184 - 8, true}, {130, 184 + 112, true},
      {66 - 9, 240, false},        {66 + 128 + 9, 240, false},    {130, 184 - 9, false},
      {130, 184 + 112 + 1, false},
  };
  for (const Case& c : cases) {
    // Ends any earlier press so that each case starts unpressed.
    pointer->finishDrag();
    bridge.clear();
    pressAt(c.x, c.y);
    EXPECT_EQ(s().pressed, c.grabs) << c.x << "," << c.y;
    const auto drags = callsOf("pet_drag");
    ASSERT_EQ(drags.size(), c.grabs ? 1u : 0u);
    if (c.grabs) EXPECT_TRUE(drags[0].args["active"].toBool());
  }
}

// The pet stands on window 7 at x 500. Window 7's top at 600 minus the 296 px down to the feet
// gives winY 304, which is the y of the first move.
TEST_F(PointerTest, DragLiftsPastTheThresholdAndCarriesWithTheGrabOffset) {
  standOn(7, 600, 300, 1300);
  pet->standAt(500);
  bridge.clear();
  pressAt(130, 240);
  const QPointF p = screenOf(130, 240);  // (630, 544)
  // (3, 2) stays under the threshold, so the pet is still idle and the window does not move.
  pointer->move(p + QPointF(3, 2));      // 5 px: still a tap
  EXPECT_EQ(s().mode, PetMode::idle);
  EXPECT_EQ(count("pet_move"), 0u);

  pointer->move(p + QPointF(6, 0));  // 6 px: lifted
  EXPECT_EQ(s().mode, PetMode::held);
  EXPECT_EQ(pet->actor().play().key, "pet");
  EXPECT_FALSE(s().perch.isWindow());
  EXPECT_EQ(perch->skippedWindow(), 7);  // the window it was taken from
  // The press point (630, 544) plus (6, 0) is 636; minus the grab point 130 gives 506.
  EXPECT_EQ(lastMove()["x"].toDouble(), 506);
  EXPECT_EQ(lastMove()["y"].toDouble(), 304);
  // The swing is driven by the 6 px measured from the press point, not by the 3 px since the
  // previous move.
  EXPECT_DOUBLE_EQ(s().swing.drive, 0.6 * 6);  // measured from the press point

  // Below the floor line the pet slides along it, following the pointer's x.
  pointer->move({900, 1200});
  EXPECT_EQ(lastMove()["x"].toDouble(), 770);
  EXPECT_EQ(lastMove()["y"].toDouble(), 740);
  // No horizontal limit: it can be carried onto a monitor on the left.
  pointer->move({-1500, 300});
  EXPECT_EQ(lastMove()["x"].toDouble(), -1630);
  EXPECT_EQ(lastMove()["y"].toDouble(), 60);
}

// The front window seen before the lift is recorded as the window to skip, even though the pet
// stood on the floor.
TEST_F(PointerTest, LiftFromTheFloorSkipsTheLastFrontWindow) {
  bridge.answer("front_window", win(42, 400, 300, 1000, 500));
  perch->watchWindow();
  loop.flush();
  dragBy({{10, 0}});
  EXPECT_EQ(perch->skippedWindow(), 42);
}

// The last step (30, -20) gives 27 and 18; 27 is clamped to 26. The window ends at y 740 - 10 - 20
// = 710, which is 30 above the floor line.
TEST_F(PointerTest, ThrowUsesTheLastPointerMotion) {
  dragBy({{10, -10}, {30, -20}});
  pointer->finishDrag();
  // The throw waits for two bridge replies, one per flush, before the pet goes into the air.
  EXPECT_EQ(s().mode, PetMode::held);  // waits for the work area and the window list
  loop.flush();
  loop.flush();
  ASSERT_EQ(count("pet_work_area"), 1u);
  ASSERT_EQ(count("window_list"), 1u);
  ASSERT_EQ(s().mode, PetMode::air);
  ASSERT_TRUE(s().body);
  EXPECT_EQ(s().body->vx, 26);  // 27 clamped
  EXPECT_EQ(s().body->vy, 18);
  EXPECT_EQ(s().body->lift, 30);  // carried 30 px above the floor line
  EXPECT_EQ(pet->actor().play().key, "happy");
  const auto drags = callsOf("pet_drag");
  ASSERT_EQ(drags.size(), 2u);
  // The drag is reported twice, active on the press and inactive on the release.
  EXPECT_FALSE(drags[1].args["active"].toBool());
}

// The window's release and the native mouse-up both arrive for one drag. Only one window list is
// asked for and only one inactive drag call is made.
TEST_F(PointerTest, TwoReleaseSignalsEndTheDragOnce) {
  dragBy({{20, 0}});
  pointer->finishDrag();
  bridge.emitEvent("pet-mouse-up");
  for (int i = 0; i < 4; ++i) loop.flush();
  EXPECT_EQ(count("window_list"), 1u);
  EXPECT_EQ(callsOf("pet_drag").size(), 2u);
  EXPECT_EQ(s().mode, PetMode::air);

  // The native signal alone ends a drag whose release never reached the window.
  placeOnFloor(800);
  bridge.clear();
  dragBy({{20, -5}});
  bridge.emitEvent("pet-mouse-up");
  for (int i = 0; i < 4; ++i) loop.flush();
  EXPECT_EQ(s().mode, PetMode::air);
  bool logged = false;
  for (const auto& c : callsOf("debug_log"))
    logged |= c.args["line"].toString() == "drag end by native mouse-up";
  EXPECT_TRUE(logged);
}

// Whether a release near window 5's top puts the pet on it depends on the feet's distance from
// that top and on whether a window in front covers that edge at the pet's x.
TEST_F(PointerTest, ReleaseNearAnUncoveredEdgePutsThePetOnIt) {
  // Feet at winY + 296. Window 5's top at 600; window 9 lies in front of it at the left.
  struct Case {
    const char* name;
    double feetAbove;  // feet height above window 5's top (negative: below it)
    QJsonArray list;
    bool placed;
    PetMode mode;
  } cases[] = {
      {"30 px above", 30, {win(5, 500, 600, 900, 400)}, true, PetMode::air},
      {"20 px below", -20, {win(5, 500, 600, 900, 400)}, true, PetMode::react},
      {"50 px above", 50, {win(5, 500, 600, 900, 400)}, false, PetMode::air},
      {"top hidden by a window in front",
       10,
       {win(9, 600, 400, 600, 400), win(5, 500, 600, 900, 400)},
       false,
       PetMode::air},
      {"behind a window that misses the feet",
       10,
       {win(9, 1500, 100, 300, 300), win(5, 500, 600, 900, 400)},
       true,
       PetMode::air},
  };
  for (const Case& c : cases) {
    placeOnFloor(800);
    bridge.clear();
    bridge.answer("window_list", c.list);
    pressAt(130, 240);
    // Carry the pet so that its feet end up c.feetAbove above y 600, x stays 800.
    const double winY = 600 - c.feetAbove - 296;
    // First moves 10 px down to pass the lift threshold; the next move then sets the final
    // position with x unchanged, so vx is 0.
    pointer->move(screenOf(130, 240) + QPointF(0, 10));
    pointer->move({800 + 130, winY + 240});
    pointer->finishDrag();
    loop.flush();
    loop.flush();
    EXPECT_EQ(s().mode, c.mode) << c.name;
    EXPECT_EQ(s().perch.isWindow() && s().perch.placed && s().perch.id == 5, c.placed) << c.name;
    // When the feet were above the top, the pet falls onto it with the remaining height as lift.
    if (c.placed && c.mode == PetMode::air) {
      ASSERT_TRUE(s().body) << c.name;
      EXPECT_EQ(s().body->lift, c.feetAbove);
      EXPECT_EQ(s().body->vx, 0);
    }
    if (c.mode == PetMode::react) {
      // When the feet were below the top, the pet jumps up at once to 600 - 296 = 304 and reacts
      // with a soft landing.
      EXPECT_EQ(lastMove()["y"].toDouble(), 600 - 296) << c.name;  // snapped up at once
      EXPECT_EQ(pet->actor().play().key, "happy");
      EXPECT_EQ(pet->actor().landSteps(), engine::landSteps(engine::ImpactLevel::soft));
    }
  }
}

// Refusing the window list still throws the pet, just without any perch.
TEST_F(PointerTest, AFailedWindowListThrowsAndANewPressDropsTheOldRelease) {
  bridge.refuse("window_list", "boom");
  dragBy({{0, -50}});
  pointer->finishDrag();
  loop.flush();
  loop.flush();
  EXPECT_EQ(s().mode, PetMode::air);
  EXPECT_FALSE(s().perch.isWindow());

  placeOnFloor(800);
  bridge.answer("window_list", QJsonArray{win(5, 500, 600, 900, 400)});
  dragBy({{0, -50}});
  pointer->finishDrag();
  // The release is still waiting for the window list when the new press arrives, so that pending
  // release is dropped and the pet stays held.
  pressAt(130, 240);  // pressed again before the list came
  loop.flush();
  loop.flush();
  EXPECT_EQ(s().mode, PetMode::held);
  EXPECT_FALSE(s().body);
  pointer->finishDrag();  // a still press of the held pet puts it down, it is no tap
  loop.flush();
  loop.flush();
  EXPECT_EQ(s().mode, PetMode::air);
  ASSERT_TRUE(s().body);
  EXPECT_EQ(s().body->vx, 0);  // this press did not move
  EXPECT_FALSE(pointer->tapPending());
}

// The reported work area starts at x -1920 with height 1080, so its floor line is 1080 - 300 =
// 780. minX lets the window go 66 px past the area's left edge, as far as the box's left offset.
TEST_F(PointerTest, CarriedToAnotherMonitorItFallsToThatFloor) {
  bridge.answer("pet_work_area", area(-1920, 0, 1920, 1080));
  bridge.answer("window_list", QJsonArray{});
  dragBy({{-1500, -200}});
  pointer->finishDrag();
  loop.flush();
  loop.flush();
  EXPECT_EQ(s().area.x, -1920);
  ASSERT_TRUE(s().body);
  EXPECT_EQ(s().body->lift, 780 - s().winY);
  EXPECT_EQ(s().body->minX, -1920 - 66);
}

// The first frame reports the hit rects; a second frame 16 ms later sends no second report.
TEST_F(PointerTest, TheFrameLoopReportsAfterDrawing) {
  pet->tick(loop.nowMs());
  EXPECT_EQ(count("pet_hit_rects"), 1u);
  pet->tick(loop.nowMs() + 16);
  EXPECT_EQ(count("pet_hit_rects"), 1u);
}

// Sends real Qt events to the surface: press, a (40, -30) move that lifts the pet, release, then a
// context menu that must be accepted.
TEST_F(PointerTest, SurfaceMouseEventsDriveTheHandlers) {
  QWidget* surface = pet->surface();
  ASSERT_TRUE(surface);
  const QPointF local(130, 240), global = screenOf(130, 240);
  QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(surface, &down);
  EXPECT_TRUE(s().pressed);
  QMouseEvent mv(QEvent::MouseMove, local + QPointF(40, -30), global + QPointF(40, -30),
                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(surface, &mv);
  EXPECT_EQ(s().mode, PetMode::held);
  QMouseEvent up(QEvent::MouseButtonRelease, local, global + QPointF(40, -30), Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(surface, &up);
  EXPECT_FALSE(s().pressed);

  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(130, 240), QPoint(130, 240));
  QCoreApplication::sendEvent(surface, &menu);
  EXPECT_EQ(secondaries, 1);
  EXPECT_TRUE(menu.isAccepted());
}

}  // namespace

namespace {
// Whatever is asked from outside in whatever mode, the pet is never left carried without a
// hand, in the air without a body or hidden without a busy screen, and it always gets back to
// the floor by its own way: a release and a landing, the busy screen's end, a homecoming. A
// sleep asked meanwhile is kept for then.
TEST_F(PointerTest, EveryOutsideCallInEveryModeLeavesTheWayBack) {
  // keep means that the call makes no claim about sleep afterwards.
  enum Sleep { keep, asleep, awake };
  struct Call {
    const char* name;
    std::function<void(PointerTest&)> run;
    Sleep after;
  } calls[] = {
      {"sleep", [](PointerTest& t) { t.pet->sleep(); }, asleep},
      {"wake", [](PointerTest& t) { t.pet->wake(); }, awake},
      // What do-not-disturb does to the pet: asleep until it ends.
      {"do-not-disturb on",
       [](PointerTest& t) {
         t.prefs.setMillis(Pref::DndUntil, double(t.loop.wallMs() + 3600000));
         t.pet->sleep();
       },
       asleep},
      {"do-not-disturb off",
       [](PointerTest& t) {
         t.prefs.setMillis(Pref::DndUntil, 0);
         t.pet->wake();
       },
       awake},
      {"hide", [](PointerTest& t) { t.pet->hideAtEdge(); }, keep},
      {"come back", [](PointerTest& t) { t.pet->comeBack(); }, keep},
      {"leave on a trip", [](PointerTest& t) { t.pet->leave(); }, keep},
      {"away at once", [](PointerTest& t) { t.pet->goAway(); }, keep},
      {"come home", [](PointerTest& t) { t.pet->comeHome(); }, keep},
      {"fall off the perch", [](PointerTest& t) { t.pet->fall(); }, keep},
      {"react", [](PointerTest& t) { t.pet->react("happy"); }, keep},
      {"idle", [](PointerTest& t) { t.pet->startIdle(); }, keep},
      {"walk", [](PointerTest& t) { t.pet->startWalk(); }, keep},
  };
  struct Mode {
    PetMode mode;
    std::function<void(PointerTest&)> enter;
  } modes[] = {
      {PetMode::idle, [](PointerTest& t) { t.pet->startIdle(); }},
      {PetMode::walk, [](PointerTest& t) { t.pet->startWalk(); }},
      {PetMode::react, [](PointerTest& t) { t.pet->react("happy"); }},
      {PetMode::sleep, [](PointerTest& t) { t.pet->sleep(); }},
      {PetMode::held,
       [](PointerTest& t) {
         // One 300 px step both passes the threshold and carries the pet up.
         t.dragBy({{0, -300}});
       }},
      {PetMode::air,
       [](PointerTest& t) {
         t.dragBy({{0, -300}});
         t.pointer->finishDrag();
         // Three flushes let the work-area and window-list replies land so that the pet is in the
         // air.
         for (int i = 0; i < 3; ++i) t.loop.flush();
       }},
      {PetMode::fetch, [](PointerTest& t) { t.pet->startFetch(); }},
      {PetMode::hide, [](PointerTest& t) { t.pet->hideAtEdge(); }},
      {PetMode::leaving, [](PointerTest& t) { t.pet->leave(); }},
      {PetMode::away, [](PointerTest& t) { t.pet->goAway(); }},
  };
  // Every mode is tried with every call, and each pair starts from an awake, idle pet on the floor
  // with do-not-disturb off.
  for (const Mode& m : modes) {
    for (const Call& c : calls) {
      const std::string name = modeName(m.mode).toStdString() + " + " + c.name;
      prefs.setMillis(Pref::DndUntil, 0);
      pet->wake();
      pet->startIdle();
      placeOnFloor(800);
      m.enter(*this);
      ASSERT_EQ(s().mode, m.mode) << name;
      c.run(*this);
      // Right after the call: held only while pressed, a body exactly when in the air, hidden only
      // with a busy screen.
      EXPECT_TRUE(s().mode != PetMode::held || s().pressed) << name;
      EXPECT_EQ(s().mode == PetMode::air, bool(s().body)) << name;
      EXPECT_TRUE(s().mode != PetMode::hide || s().busyScreen) << name;
      if (pet->onGround()) EXPECT_EQ(s().winY, pet->floorY()) << name;

      // The way back.
      pointer->finishDrag();
      for (int i = 0; i < 3; ++i) loop.flush();
      settle();
      pet->comeBack();
      pet->comeHome();
      EXPECT_TRUE(pet->onGround()) << name << ": " << modeName(s().mode).toStdString();
      EXPECT_EQ(s().winY, pet->floorY()) << name;
      EXPECT_FALSE(s().busyScreen) << name;
      if (c.after != keep) EXPECT_EQ(s().mode == PetMode::sleep, c.after == asleep) << name;
    }
  }
}
}  // namespace
