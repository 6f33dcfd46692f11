#include "ui/actor/frame_pacer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

using namespace kv;
using namespace kv::actor;

namespace {
// A window whose pace and stillness the test sets; it records its ticks.
struct Paced final : FramePacer<int>::Client {
  explicit Paced(Loop& loop) : pacer(loop, *this) {}
  void frame(qint64 now) override {
    ticks.push_back(now);
    if (const auto b = pacer.frameBetween(double(now))) between.push_back(*b);
    pacer.schedule();
  }
  Pace pace() const override { return p; }
  std::optional<double> stillFor(double now) const override {
    if (!rests) return std::nullopt;
    return changesAt - now;
  }
  int restKey(double) const override { return key; }
  std::vector<qint64> gaps() const {
    std::vector<qint64> out;
    for (size_t i = 1; i < ticks.size(); ++i) out.push_back(ticks[i] - ticks[i - 1]);
    return out;
  }

  Pace p;
  bool rests = false;
  double changesAt = std::numeric_limits<double>::infinity();
  int key = 0;
  std::vector<qint64> ticks;
  std::vector<double> between;
  FramePacer<int> pacer;
};
}  // namespace

TEST(FramePacerTest, TicksAtEveryFrameEverySecondFrameOrAtThePace) {
  struct Case {
    const char* what;
    Pace pace;
    double perSecond;
    qint64 minGap, maxGap;
  } cases[] = {
      {"every frame", {0, false}, 60, 16, 17},
      {"striding", {0, true}, 30, 33, 34},
      // The first display frame at least the delay on.
      {"resting", {90, false}, 10, 90, 90 + 17},
      {"asleep", {250, false}, 4, 250, 250 + 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ManualLoop loop{1000};
    Paced w(loop);
    w.p = c.pace;
    EXPECT_FALSE(w.pacer.started());
    w.pacer.start();
    EXPECT_TRUE(w.pacer.started());
    loop.advance(1000);
    EXPECT_NEAR(double(w.ticks.size()), c.perSecond, 1);
    for (qint64 gap : w.gaps()) {
      EXPECT_GE(gap, c.minGap);
      EXPECT_LE(gap, c.maxGap);
    }
    // A striding tick takes the skipped frame's step first, halfway back to the last tick.
    EXPECT_EQ(w.between.size(), c.pace.strides ? w.ticks.size() - 1 : 0u);
    for (size_t i = 0; i < w.between.size(); ++i)
      EXPECT_DOUBLE_EQ(w.between[i], double(w.ticks[i] + w.ticks[i + 1]) / 2);
  }
}

TEST(FramePacerTest, ARestingWindowWaitsForItsNextChangeButAtMostTwoSeconds) {
  ManualLoop loop{1000};
  Paced w(loop);
  w.p = {90, false};
  w.rests = true;
  w.changesAt = 2016;  // about a second after the first tick
  w.pacer.start();
  loop.advance(17);
  ASSERT_EQ(w.ticks.size(), 1u);
  EXPECT_TRUE(w.pacer.stretched());
  loop.advance(990);
  EXPECT_EQ(w.ticks.size(), 1u);
  loop.advance(20);  // the first display frame at or after the change
  ASSERT_EQ(w.ticks.size(), 2u);
  EXPECT_GE(double(w.ticks[1]), w.changesAt);
  EXPECT_LT(double(w.ticks[1]), w.changesAt + 17);
  w.changesAt = 1e12;  // nothing changes for hours: still a tick every two seconds
  loop.advance(6000);
  // The tick at the change had planned its pace already; the ones after it rest.
  for (size_t i = 3; i < w.ticks.size(); ++i) {
    EXPECT_GE(w.ticks[i] - w.ticks[i - 1], FramePacer<int>::LONGEST_STILL_MS);
    EXPECT_LE(w.ticks[i] - w.ticks[i - 1], FramePacer<int>::LONGEST_STILL_MS + 17);
  }
  EXPECT_EQ(w.ticks.size(), 5u);
}

TEST(FramePacerTest, ARestEndsAtOnceWhenWhatItWasPlannedOnChanges) {
  struct Case {
    const char* what;
    std::function<void(Paced&)> change;
  } cases[] = {
      {"its key changed", [](Paced& w) { ++w.key; }},
      {"woken from outside", [](Paced& w) { w.pacer.wake(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ManualLoop loop{1000};
    Paced w(loop);
    w.p = {90, false};
    w.rests = true;
    w.changesAt = 1e12;
    w.pacer.start();
    loop.advance(30);
    ASSERT_EQ(w.ticks.size(), 1u);
    ASSERT_TRUE(w.pacer.stretched());
    c.change(w);
    w.rests = false;
    loop.advance(90 + 17);
    ASSERT_EQ(w.ticks.size(), 2u) << "back at the pace";
    EXPECT_FALSE(w.pacer.stretched());
  }
}
