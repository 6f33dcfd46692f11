// The pure rules of care: the menu's items, the ball, stroke runs and tiredness.
#include "ui/engine/care_rules.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace kv::care {
namespace {

// Appends "*" to each wide entry's label, so one expected list checks both the order and which
// entries are wide; the trip entry, for example, reads "去串门…*".
QStringList labels(const MenuFacts& f) {
  QStringList out;
  for (const MenuEntry& e : menuEntries(f)) out << e.label + (e.wide ? "*" : "");
  return out;
}

// Each case sets only some MenuFacts fields and leaves the rest at their defaults; in the asleep
// do-not-disturb case the wide wake entry both opens the list and takes the quiet entry's last
// place.
TEST(CareMenu, ItemsFollowTheirConditionsInOrder) {
  const QString quiet = QStringLiteral("让它安静 1 小时*");
  struct Case {
    const char* what;
    MenuFacts f;
    QStringList want;
  } cases[] = {
      {"unbound", {}, {"摸摸", "喂一口", "扔个球", "设置", quiet}},
      {"unbound but asleep: no waking, no trip",
       {.asleep = true},
       {"摸摸", "喂一口", "扔个球", "设置", quiet}},
      {"bound without a pet", {.bound = true}, {"摸摸", "喂一口", "扔个球", "设置", quiet}},
      {"bound with a pet",
       {.bound = true, .hasPet = true},
       {"摸摸", "喂一口", "扔个球", "设置", "去串门…*", quiet}},
      {"asleep, with expressions, in do-not-disturb",
       {.bound = true, .hasPet = true, .asleep = true, .expressReady = true, .dnd = true},
       {"叫醒它*", "摸摸", "喂一口", "扔个球", "专属表情", "设置", "去串门…*", "叫醒它*"}},
      {"on a window",
       {.onWindow = true},
       {"摸摸", "喂一口", "扔个球", "设置", "陪我看（趴到窗口右上角）*", quiet}},
      {"on a video player",
       {.onWindow = true, .videoPerch = true},
       {"摸摸", "喂一口", "扔个球", "设置", "在陪你看视频*", quiet}},
      {"watching along with the user",
       {.onWindow = true, .videoPerch = true, .watchingAlong = true},
       {"摸摸", "喂一口", "扔个球", "设置", "不用陪我看了*", quiet}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(labels(c.f), c.want);
  }
  // Of the two flags, only both true leaves the tip empty.
  EXPECT_EQ(menuTip(false, false), QStringLiteral("绑定后，摸摸和喂食会同步到 App"));
  EXPECT_EQ(menuTip(true, false), QStringLiteral("去 App 领养后，互动会记在它身上"));
  EXPECT_EQ(menuTip(true, true), QString());
}

// Whether it turns or not, the ball starts half the box width (64) ahead in the final direction,
// with speed 6 that way, hop 6, and the given time (42) kept; 155 and 156 mark the left border,
// where one pixel decides the turn.
TEST(CareBall, AThrowTurnsRoundWithoutRoomAhead) {
  // Centre reach [100, 1000], box 128 wide: the body reaches 36 .. 1064.
  struct Case {
    double cx;
    int dir, wantDir;
  } cases[] = {
      {964, 1, -1},  // 100 px from the right end
      {944, 1, 1},   // 120 px: room enough
      {500, 1, 1},  {500, -1, -1}, {150, -1, 1}, {156, -1, -1}, {155, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cx);
    const Throw t = throwBall(c.cx, c.dir, 128, 100, 1000, 42);
    EXPECT_EQ(t.dir, c.wantDir);
    EXPECT_EQ(t.ball.x, c.cx + c.wantDir * 64);
    EXPECT_EQ(t.ball.vx, c.wantDir * 6);
    EXPECT_EQ(t.ball.hop, 6);
    EXPECT_FALSE(t.ball.carried);
    EXPECT_FALSE(t.ball.back);
    EXPECT_EQ(t.ball.at, 42);
  }
}

// 998 + 6 would pass the reach's end, so the ball stops at 1000 and its speed, already slowed by
// 0.97, is halved and reversed: -2.91; the hop becomes 6 × 0.9 − 0.2 = 5.2.
TEST(CareBall, RollsSlowerAndBouncesAtHalfSpeedWithinReach) {
  Ball b{.x = 998, .vx = 6, .hop = 6};
  EXPECT_FALSE(rollBall(b, 100, 1000, 500));
  EXPECT_EQ(b.x, 1000);
  EXPECT_DOUBLE_EQ(b.vx, -6 * 0.97 * 0.5);
  EXPECT_DOUBLE_EQ(b.hop, 6 * 0.9 - 0.2);

  // Left alone it never leaves the reach, and it comes to rest.
  Ball c{.x = 110, .vx = -6, .hop = 6};
  // With the last argument at -1e6 nothing is near enough to pick the ball up, so only rolling and
  // bouncing act on it for 2000 steps.
  for (int i = 0; i < 2000; ++i) {
    rollBall(c, 100, 1000, -1e6);
    ASSERT_GE(c.x, 100);
    ASSERT_LE(c.x, 1000);
    ASSERT_GE(c.hop, 0);
  }
  EXPECT_LT(std::abs(c.vx), 1e-3);
}

// Against a ball at 500: speed 3 at a distance of 3 is not picked up, speed 1 at a distance of 5
// is and becomes carried, and speed 1 at a distance of 20 is not.
TEST(CareBall, IsPickedUpOnlyCloseAndSlow) {
  Ball fast{.x = 500, .vx = 3};
  EXPECT_FALSE(rollBall(fast, 0, 1000, 503));
  Ball slow{.x = 500, .vx = 1};
  EXPECT_TRUE(rollBall(slow, 0, 1000, 505));
  EXPECT_TRUE(slow.carried);
  Ball far{.x = 500, .vx = 1};
  EXPECT_FALSE(rollBall(far, 0, 1000, 520));
}

TEST(CareBall, IsDrawnInTheMouthOrOnTheFeetLine) {
  const PetBox box{66, 184, 128, 112};
  Ball carried{.x = 0, .carried = true};
  EXPECT_EQ(ballInWindow(carried, box, 0, 1, 2, 260), QPointF(66 + 0.86 * 128, 184 + 0.55 * 112));
  EXPECT_EQ(ballInWindow(carried, box, 0, -1, 2, 260), QPointF(66 + 0.14 * 128, 184 + 0.55 * 112));
  Ball rolling{.x = 1100, .hop = 3};
  EXPECT_EQ(ballInWindow(rolling, box, 1000, 1, 2, 260), QPointF(100, 184 + 112 - 7 - 3));
  // More than a radius (7 px) outside the window: not drawn.
  rolling.x = 1000 + 260 + 7;
  EXPECT_TRUE(ballInWindow(rolling, box, 1000, 1, 2, 260));
  rolling.x = 1000 + 260 + 7.5;
  EXPECT_FALSE(ballInWindow(rolling, box, 1000, 1, 2, 260));
  rolling.x = 1000 - 7.5;
  EXPECT_FALSE(ballInWindow(rolling, box, 1000, 1, 2, 260));
}

// A stroke within 60000 ms of the last adds to the run; at exactly 60000 the run starts over at 1.
TEST(CareRuns, StrokeRunsAndTiredness) {
  EXPECT_EQ(strokeRun(0, 0, 1000), 1);
  EXPECT_EQ(strokeRun(3, 1000, 1000 + 59999), 4);
  EXPECT_EQ(strokeRun(3, 1000, 1000 + 60000), 1);

  // At 600001 the game at 0 is dropped from the vector, leaving two, which are not enough.
  std::vector<qint64> games{0, 100000, 200000};
  EXPECT_TRUE(tired(games, 600000));
  EXPECT_FALSE(tired(games, 600001));  // the first is more than ten minutes old
  EXPECT_EQ(games.size(), 2u);
}

TEST(CareTexts, ButtonsAndExpressionLines) {
  EXPECT_EQ(needButton("feed"), QStringLiteral("喂一口"));
  EXPECT_EQ(needButton("play"), QStringLiteral("扔个球"));
  EXPECT_EQ(needButton("pet"), QStringLiteral("摸摸"));
  EXPECT_EQ(needButton(""), QString());
  EXPECT_EQ(expressLine("roll"), QStringLiteral("看我打个滚！"));
  EXPECT_EQ(expressLine("wag"), QStringLiteral("最喜欢你啦～"));
  EXPECT_EQ(expressLine("coax"), QStringLiteral("摸摸我嘛～"));
  EXPECT_EQ(expressLine("bow"), QStringLiteral("给你作个揖"));
  EXPECT_EQ(expressLine("spin"), QStringLiteral("看我！"));
}

}  // namespace
}  // namespace kv::care
