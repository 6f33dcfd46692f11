#include "common/loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <functional>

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

// 60 frames a second on whole milliseconds: 16 or 17 apart, two of them at least 33 apart.
TEST(ManualLoop, FramesFallOnTheSixtyHertzGridAndWallClockFollows) {
  ManualLoop loop(0, 1'000'000);
  std::vector<qint64> frames;
  std::function<void(qint64)> next = [&](qint64 now) {
    frames.push_back(now);
    if (frames.size() < 7) loop.nextFrame(next);
  };
  loop.advance(5);
  loop.nextFrame(next);
  loop.advance(200);
  EXPECT_EQ(frames, (std::vector<qint64>{17, 34, 50, 67, 84, 100, 117}));
  EXPECT_EQ(loop.wallMs(), 1'000'205);
}

TEST(ManualLoop, FrameAfterWakesOnceAtTheFirstFrameAfterTheDelay) {
  ManualLoop loop;
  loop.advance(3);
  std::vector<qint64> at;
  loop.frameAfter(90, [&](qint64 now) { at.push_back(now); });
  loop.frameAfter(0, [&](qint64 now) { at.push_back(now); });
  loop.advance(200);
  EXPECT_EQ(at, (std::vector<qint64>{17, 100}));
}

TEST(QtLoop, RunsOnOneTimerInDueOrderAndSkipsCancelledTasks) {
  QtLoop loop;
  std::vector<int> order;
  bool done = false;
  loop.after(40, [&] { order.push_back(40); });
  const TimerId gone = loop.after(20, [&] { order.push_back(20); });
  loop.after(5, [&] {
    order.push_back(5);
    loop.after(0, [&] { order.push_back(6); });
  });
  loop.frameAfter(30, [&](qint64) { order.push_back(30); });
  loop.after(60, [&] { done = true; });
  loop.cancel(gone);
  const qint64 start = loop.nowMs();
  while (!done && loop.nowMs() - start < 2000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(order, (std::vector<int>{5, 6, 30, 40}));
}

TEST(QtLoop, SharedTasksRideAlongWithAWakeUpInTheirEarlyWindowAndOtherwiseRunOnTime) {
  QtLoop loop;
  const qint64 start = loop.nowMs();
  struct Run {
    int task;
    quint64 wakeUp;
    qint64 at;
  };
  std::vector<Run> runs;
  auto note = [&](int task) { runs.push_back({task, loop.wakeUps(), loop.nowMs() - start}); };
  bool done = false;
  loop.after(30, [&] { note(30); });
  loop.afterShared(60, 40, [&] { note(60); });    // may run from 20 ms: rides with the 30
  loop.afterShared(400, 50, [&] { note(400); });  // nothing else wakes near it: on time
  const TimerId gone = loop.afterShared(100, 90, [&] { note(100); });
  loop.cancel(gone);
  loop.after(500, [&] { done = true; });
  while (!done && loop.nowMs() - start < 3000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].wakeUp, runs[1].wakeUp) << "the 30 and the 60 share one wake-up";
  EXPECT_LT(runs[1].at, 60);
  EXPECT_EQ(runs[2].task, 400);
  EXPECT_GE(runs[2].at, 400) << "a shared task alone is not run early";
  EXPECT_NE(runs[2].wakeUp, runs[1].wakeUp);
}

// Of the wake-ups in its window a shared task takes the last one known, also one that a task
// run in the same wake-up has just scheduled: a loop that ticks often does not run it sooner.
TEST(QtLoop, SharedTasksTakeTheLastWakeUpBeforeTheirTime) {
  QtLoop loop;
  const qint64 start = loop.nowMs();
  std::vector<std::pair<int, qint64>> runs;
  bool done = false;
  loop.afterShared(150, 140, [&] { runs.push_back({150, loop.nowMs() - start}); });
  // A tick every 40 ms, each scheduling the next, as a frame loop does.
  std::function<void()> tick = [&] {
    runs.push_back({0, loop.nowMs() - start});
    if (loop.nowMs() - start < 200) loop.after(40, tick);
  };
  loop.after(40, tick);
  loop.after(300, [&] { done = true; });
  while (!done && loop.nowMs() - start < 3000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const auto shared = std::find_if(runs.begin(), runs.end(), [](auto r) { return r.first == 150; });
  ASSERT_NE(shared, runs.end());
  EXPECT_GE(shared - runs.begin(), 2) << "not with the first tick of its window";
  EXPECT_GE(shared->second, 80);
}

// Both loops run the hooks once the work in hand is done, before waiting, until cancelled.
TEST(Loops, BeforeWaitHooksRunAfterTheWorkInHandUntilCancelled) {
  ManualLoop manual;
  std::vector<int> seen;
  int value = 0;
  const TimerId hook = manual.beforeWait([&] { seen.push_back(value); });
  value = 1;  // changed by the caller before the loop runs
  manual.after(10, [&] { value = 2; });
  manual.advance(20);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  manual.cancel(hook);
  manual.after(10, [&] { value = 3; });
  manual.advance(20);
  EXPECT_EQ(seen.size(), 2u);

  QtLoop loop;
  bool done = false;
  std::vector<bool> whenWaiting;
  TimerId own = 0;
  own = loop.beforeWait([&] {
    whenWaiting.push_back(done);
    if (done) loop.cancel(own);  // a hook may cancel itself
  });
  loop.after(20, [&] { done = true; });
  QEventLoop waiting;
  loop.after(80, [&] { waiting.quit(); });
  waiting.exec();
  ASSERT_FALSE(whenWaiting.empty());
  EXPECT_FALSE(whenWaiting.front());
  EXPECT_TRUE(whenWaiting.back()) << "the hook saw what the timer did";
  EXPECT_EQ(std::count(whenWaiting.begin(), whenWaiting.end(), true), 1);
}
