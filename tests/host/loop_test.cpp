#include <gtest/gtest.h>

#include "common/loop.h"

using namespace kv;

TEST(ManualLoop, RunsTimersInTimeOrderAndHonoursCancel) {
  ManualLoop loop;
  std::vector<int> order;
  loop.after(30, [&] { order.push_back(30); });
  const TimerId gone = loop.after(20, [&] { order.push_back(20); });
  loop.after(10, [&] {
    order.push_back(10);
    loop.after(5, [&] { order.push_back(15); });  // scheduled from inside a timer
  });
  loop.cancel(gone);
  loop.advance(29);
  EXPECT_EQ(order, (std::vector<int>{10, 15}));
  loop.advance(1);
  EXPECT_EQ(order, (std::vector<int>{10, 15, 30}));
  EXPECT_EQ(loop.nowMs(), 30);
}

TEST(ManualLoop, FramesFallOnTheSixteenMillisecondGridAndWallClockFollows) {
  ManualLoop loop(0, 1'000'000);
  qint64 frameAt = -1;
  loop.advance(5);
  loop.nextFrame([&](qint64 now) { frameAt = now; });
  loop.advance(20);
  EXPECT_EQ(frameAt, 16);
  EXPECT_EQ(loop.wallMs(), 1'000'025);
}
