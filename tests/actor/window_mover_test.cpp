#include "ui/actor/window_mover.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace kv;
using namespace kv::actor;

TEST(WindowMoverTest, MovesAreThrottledUnlessForced) {
  ManualLoop loop{1000};
  std::vector<std::pair<double, double>> sent;
  WindowMover mover(loop, [&](double x, double y) { sent.emplace_back(x, y); });
  EXPECT_TRUE(mover.move(10.4, 20.6));
  EXPECT_FALSE(mover.move(11, 20));
  EXPECT_TRUE(mover.move(12, 20, true));
  loop.advance(32);
  EXPECT_FALSE(mover.move(13, 20));
  loop.advance(1);
  EXPECT_TRUE(mover.move(14.5, 20));
  const std::vector<std::pair<double, double>> want{{10, 21}, {12, 20}, {15, 20}};
  EXPECT_EQ(sent, want);
}

// The step a paired tick takes for the frame between waits for the tick's own move, however
// long ago the last one went; forced moves still go at once.
TEST(WindowMoverTest, ACatchUpStepSendsOnlyForcedMoves) {
  ManualLoop loop{1000};
  int sent = 0;
  WindowMover mover(loop, [&](double, double) { ++sent; });
  loop.advance(100);
  mover.catchUp([&] {
    EXPECT_FALSE(mover.move(1, 1));
    EXPECT_TRUE(mover.move(2, 1, true));
  });
  EXPECT_EQ(sent, 1);
  loop.advance(40);
  EXPECT_TRUE(mover.move(3, 1));
  EXPECT_EQ(sent, 2);
}
