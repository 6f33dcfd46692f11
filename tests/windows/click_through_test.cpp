#include "native/windows/click_through.h"

#include <gtest/gtest.h>

#include "fake_shell.h"
#include "tests/support/fake_bridge.h"

using namespace kv;
using kv::test::FakeBridge;
using kv::test::FakePointer;
using kv::test::FakeShell;

namespace {

class Poller : public ::testing::Test {
 protected:
  ManualLoop loop;
  FakeShell shell;
  FakePointer pointer;
  PetState state;
  FakeBridge bus{loop};
  ClickThroughPoller poller{shell, pointer, state, bus, loop};

  // The pet window sits at physical (1000, 500), 260 x 300 at scale 1.
  void cursorAtPet(double x, double y) { pointer.at = ScreenPoint{int(1000 + x), int(500 + y)}; }
  int mouseUps() {
    loop.flush();
    int n = 0;
    for (const auto& e : bus.events) n += e.first == event::kPetMouseUp;
    return n;
  }
};

}  // namespace

TEST_F(Poller, PollsEvery20msNearThePetAnd120msWhenFarAndNotDragging) {
  state.pet_hits = {{0, 0, 50, 50}};
  poller.start();
  struct Step {
    double x, y;
    bool dragging;
    qint64 period;
  } steps[] = {
      {-160, 10, false, 20}, {-161, 10, false, 120}, {10, 461, false, 120},
      {10, 460, false, 20},  {-500, 10, true, 20},   {130, 150, false, 20},
  };
  for (const Step& s : steps) {
    cursorAtPet(s.x, s.y);
    pointer.down = s.dragging;
    state.dragging = s.dragging;
    poller.poll();
    EXPECT_EQ(poller.period(), s.period) << s.x << "," << s.y;
  }

  // The timer follows the period: from far away, the next pass comes 120 ms later.
  state.dragging = false;
  cursorAtPet(-400, 0);
  poller.poll();
  const int reads = pointer.cursorReads;
  loop.advance(20);  // the pending 20 ms timer runs one pass and then waits 120 ms
  loop.advance(119);
  EXPECT_EQ(pointer.cursorReads, reads + 1);
  loop.advance(1);
  EXPECT_EQ(pointer.cursorReads, reads + 2);
}

TEST_F(Poller, SwitchesOnlyWhenTheWantedStateChanges) {
  state.pet_hits = {{40, 50, 100, 80}, {200, 0, 20, 20}};
  cursorAtPet(5, 5);
  for (int i = 0; i < 5; ++i) poller.poll();
  EXPECT_EQ(shell.pet.switches, 1);
  EXPECT_TRUE(shell.pet.ignoring);
  EXPECT_EQ(poller.state(Which::Pet), Through::Passes);

  cursorAtPet(140, 130);  // bottom-right corner of the first rectangle counts as inside
  for (int i = 0; i < 5; ++i) poller.poll();
  EXPECT_EQ(shell.pet.switches, 2);
  EXPECT_FALSE(shell.pet.ignoring);

  cursorAtPet(210, 10);  // another rectangle: still takes, no switch
  poller.poll();
  EXPECT_EQ(shell.pet.switches, 2);

  state.pet_hits = {};  // an empty list passes every click
  poller.poll();
  EXPECT_TRUE(shell.pet.ignoring);
  EXPECT_EQ(shell.pet.switches, 3);
}

TEST_F(Poller, FailedSwitchIsRetriedAndUnreadableCursorChangesNothing) {
  state.pet_hits = {{0, 0, 100, 100}};
  cursorAtPet(10, 10);
  shell.pet.failSwitch = true;
  poller.poll();
  poller.poll();
  EXPECT_EQ(shell.pet.switches, 2);
  EXPECT_EQ(poller.state(Which::Pet), Through::Undecided);
  shell.pet.failSwitch = false;
  poller.poll();
  EXPECT_EQ(poller.state(Which::Pet), Through::Takes);

  cursorAtPet(500, 500);
  pointer.at.reset();
  poller.poll();
  shell.pet.pos.reset();
  cursorAtPet(500, 500);
  poller.poll();
  EXPECT_EQ(poller.state(Which::Pet), Through::Takes);
  EXPECT_EQ(shell.pet.switches, 3);
}

TEST_F(Poller, UsesTheConfiguredSizeWhenTheRealOneCannotBeRead) {
  shell.pet.size = PhysSize{1000, 1000};
  shell.pet.scale = 2.0;  // logical 500 x 500: 650 is within the margin
  shell.pet.pos = PhysPoint{0, 0};
  pointer.at = ScreenPoint{1300, 0};
  poller.poll();
  EXPECT_FALSE(poller.far());
  shell.pet.size.reset();  // 260 + 160 < 650
  poller.poll();
  EXPECT_TRUE(poller.far());
}

TEST_F(Poller, DragKeepsThePetTakingAndAMissedReleaseSendsOneMouseUp) {
  state.pet_hits = {{0, 0, 50, 50}};
  cursorAtPet(10, 10);
  poller.poll();
  state.dragging = true;
  pointer.down = true;
  cursorAtPet(900, 900);  // flung far beyond the rectangles while holding the button
  for (int i = 0; i < 3; ++i) poller.poll();
  EXPECT_FALSE(shell.pet.ignoring);
  EXPECT_EQ(mouseUps(), 0);

  pointer.down = std::nullopt;  // unreadable: the drag is not ended on a guess
  poller.poll();
  EXPECT_TRUE(state.dragging);

  pointer.down = false;
  poller.poll();
  EXPECT_FALSE(state.dragging);
  for (int i = 0; i < 3; ++i) poller.poll();
  EXPECT_EQ(mouseUps(), 1);
  EXPECT_TRUE(shell.pet.ignoring);  // back to the rectangles

  // The page saw its own release: clearing the flag first means no event.
  bus.clear();
  state.dragging = true;
  pointer.down = true;
  poller.poll();
  state.dragging = false;
  pointer.down = false;
  poller.poll();
  EXPECT_EQ(mouseUps(), 0);
}

TEST_F(Poller, DragTakesTheMouseEvenFromUndecidedAndRunsOnTheTimer) {
  state.dragging = true;
  pointer.down = true;
  poller.start();
  loop.advance(20);
  EXPECT_EQ(poller.state(Which::Pet), Through::Takes);
  pointer.down = false;
  loop.advance(20);  // released outside any window: noticed within one period
  EXPECT_EQ(mouseUps(), 1);
}

TEST_F(Poller, VisitorWindowFollowsItsOwnRectanglesAndForgetsWhileHidden) {
  shell.visitor.pos = PhysPoint{0, 0};
  shell.visitor.scale = 1.5;
  state.visitor_hits = {{100, 100, 50, 50}};
  pointer.at = ScreenPoint{180, 180};  // logical (120, 120): over the visitor
  poller.poll();
  EXPECT_EQ(poller.state(Which::Visitor), Through::Takes);
  EXPECT_FALSE(shell.visitor.ignoring);

  shell.visitor.visible = false;
  poller.poll();
  EXPECT_EQ(poller.state(Which::Visitor), Through::Undecided);
  shell.visitor.ignoring = true;  // showing it again starts fully click-through
  shell.visitor.visible = true;
  poller.poll();
  EXPECT_FALSE(shell.visitor.ignoring);

  shell.visitor.visible.reset();  // the question failed: treated as hidden
  poller.poll();
  EXPECT_EQ(poller.state(Which::Visitor), Through::Undecided);

  // Hidden and shown between two passes: forgetting makes the next pass correct it.
  shell.visitor.visible = true;
  poller.poll();
  shell.visitor.ignoring = true;
  poller.forget(Which::Visitor);
  poller.poll();
  EXPECT_FALSE(shell.visitor.ignoring);
}

TEST_F(Poller, MissingWindowsAreSkipped) {
  shell.visitor.exists = false;
  shell.pet.exists = false;
  state.dragging = true;
  pointer.down = false;
  poller.poll();
  EXPECT_EQ(shell.pet.switches + shell.visitor.switches, 0);
  EXPECT_TRUE(state.dragging);
  EXPECT_EQ(mouseUps(), 0);
}

// Where the window system confines input to the rectangles, the cursor is never asked: a
// pass comes at a change of what it reads, every two seconds, and at the pace during a drag.
TEST_F(Poller, WhereTheSystemShapesInputPassesComeForChangesAndDragsOnly) {
  shell.canShape = true;
  const std::vector<HitRect> body{{0, 0, 50, 50}};
  state.pet_hits = body;
  state.visitor_hits = {{5, 5, 10, 10}};
  poller.start();
  loop.advance(20);
  EXPECT_EQ(poller.state(Which::Pet), Through::Shaped);
  EXPECT_EQ(shell.pet.shape, body);
  EXPECT_EQ(shell.visitor.shape, (std::vector<HitRect>{{5, 5, 10, 10}}));
  ASSERT_TRUE(poller.idle());
  const int shapings = shell.pet.shapings;
  loop.advance(10000);
  EXPECT_EQ(pointer.cursorReads, 0);
  EXPECT_GE(shell.pet.shapings - shapings, 5);
  EXPECT_LE(shell.pet.shapings - shapings, 7);

  // Changed rectangles are handed over at once, in the same wake-up.
  state.pet_hits = {{100, 100, 20, 20}};
  poller.changed();
  EXPECT_EQ(shell.pet.shape, (std::vector<HitRect>{{100, 100, 20, 20}}));

  // A drag takes the whole window and watches the button at the pace; once the poller has
  // seen the release, the next pass gives the rectangles back.
  state.dragging = true;
  pointer.down = true;
  poller.changed();
  EXPECT_FALSE(poller.idle());
  EXPECT_FALSE(shell.pet.shape.has_value());
  EXPECT_FALSE(shell.pet.ignoring);
  loop.advance(100);
  EXPECT_EQ(mouseUps(), 0);
  pointer.down = false;
  loop.advance(20);
  EXPECT_EQ(mouseUps(), 1);
  loop.advance(20);
  EXPECT_EQ(shell.pet.shape, (std::vector<HitRect>{{100, 100, 20, 20}}));
  EXPECT_TRUE(poller.idle());

  // A visitor shown again starts fully click-through; forgetting it brings its rectangles.
  shell.visitor.visible = false;
  loop.advance(ClickThroughPoller::kShapedMs);
  EXPECT_EQ(poller.state(Which::Visitor), Through::Undecided);
  shell.visitor.visible = true;
  shell.setIgnoreMouse(Which::Visitor, true);
  poller.forget(Which::Visitor);
  EXPECT_EQ(shell.visitor.shape, (std::vector<HitRect>{{5, 5, 10, 10}}));
  EXPECT_EQ(pointer.cursorReads, 0);
}

TEST(TopmostKeeperTest, ReassertsEveryTwoSecondsUnlessAFullScreenProgramIsInFront) {
  ManualLoop loop;
  FakeShell shell;
  TopmostKeeper keeper(shell, loop);
  keeper.start();
  shell.visitor.visible = false;
  loop.advance(1999);
  EXPECT_EQ(shell.pet.raises, 0);
  loop.advance(1);
  EXPECT_EQ(shell.pet.raises, 1);
  EXPECT_EQ(shell.visitor.raises, 0);  // hidden visitor is left alone
  shell.visitor.visible = true;
  loop.advance(2000);
  EXPECT_EQ(shell.pet.raises, 2);
  EXPECT_EQ(shell.visitor.raises, 1);
  shell.fullscreen = true;
  loop.advance(4000);
  EXPECT_EQ(shell.pet.raises, 2);
  shell.fullscreen = false;
  shell.pet.exists = false;
  loop.advance(2000);
  EXPECT_EQ(shell.pet.raises, 2);
  EXPECT_EQ(shell.visitor.raises, 2);
}
