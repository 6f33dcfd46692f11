// The visitor window's pure rules: the stay, the side and stop, the arrival payload and texts.
#include "ui/visitor-window/visitor_rules.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "tests/support/scoped_tz.h"

using namespace kv;
using namespace kv::visitor;

namespace {
// Builds a guest on a trip whose stay_until is in seconds, while stayMsFor below takes its now in
// milliseconds.
VisitRecord trip(double stayUntil) {
  VisitRecord v;
  v.kind = "trip";
  v.stay_until = stayUntil;
  return v;
}
}  // namespace

TEST(VisitorRules, StayLengthFollowsTheTripWithinTwentySecondsAndTenMinutes) {
  // now is in milliseconds and s is the same instant in seconds, so trip(s + 5) ends five seconds
  // after now.
  const qint64 now = 1'790'000'000'000;
  const double s = double(now) / 1000;
  struct Case {
    const char* what;
    std::vector<VisitRecord> group;
    double ms;
  } cases[] = {
      {"page visitors", {VisitRecord{}, VisitRecord{}}, 60000},
      {"trip ends in 5 s", {trip(s + 5)}, 20000},
      {"trip ends in an hour", {trip(s + 3600)}, 600000},
      {"trip ended already", {trip(s - 100)}, 20000},
      {"trip ends in 90 s", {trip(s + 90)}, 90000},
      {"the later of two trips", {trip(s + 30), trip(s + 45)}, 45000},
      {"a page visitor beside a trip guest", {VisitRecord{}, trip(s + 40)}, 40000},
  };
  // A group with no trip stays 60000 ms; otherwise the latest trip end decides, clamped to
  // 20000..600000 ms: 5 s left becomes 20000, an hour becomes 600000, and 90 s stays 90000.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(stayMsFor(c.group, now), c.ms) << c.what;
}

TEST(VisitorRules, GuestsComeFromThePetsSideAndStopOnItsOuterSide) {
  // The middle is 100 + 1600 / 2 = 900; exits lie 4 px past either edge for a 300 px window: 100 -
  // 304 and 1700 + 4.
  const WorkArea area{100, 0, 1600, 1000, 1, "m"};
  const double boxW = 128;  // medium
  struct Case {
    const char* what;
    double petX;
    int dir;
    double exitX, targetX;
  } cases[] = {
      {"left half: from the left, left of the pet", 500, 1, 100 - 304, 500 - 70.4 - 300},
      {"right half: from the right, right of the pet", 1200, -1, 1704, 1200 + 70.4},
      {"exactly the middle counts as right", 900, -1, 1704, 900 + 70.4},
      {"too far right: pulled back inside", 1650, -1, 1704, 1400},
      {"too far left: pulled back inside", 150, 1, -204, 100},
  };
  for (const Case& c : cases) {
    const Route r = routeFor(area, c.petX, boxW);
    EXPECT_EQ(r.dir, c.dir) << c.what;
    EXPECT_DOUBLE_EQ(r.exitX, c.exitX) << c.what;
    // The target is 70.4 px beside the pet for this box width, clamped to 100..1400: 1650 + 70.4
    // would overrun 1700 - 300, and 150 - 70.4 - 300 falls below 100.
    EXPECT_NEAR(r.targetX, c.targetX, 1e-9) << c.what;
  }
}

TEST(VisitorRules, GuestsStopClearOfWhatTheyMustNotCover) {
  const WorkArea area{1920, 0, 1600, 1040, 1, "m2"};
  // Boxes from 86 to 214 of the window, which wants to stand at 3200.
  const struct {
    const char* name;
    std::vector<std::pair<double, double>> keepOff;
    double want;
  } cases[] = {
      {"nothing to keep off", {}, 3200},
      {"clear already", {{1920, 2100}}, 3200},
      {"a note under them: the nearer side", {{3270, 3520}}, 3270 - 214 - 4},
      {"the nearer way clear is to the right", {{3200, 3300}}, 3300 - 86 + 4},
      {"no room either side: where it was", {{1920, 3520}}, 3200},
      {"beyond the work area is no way clear", {{2000, 3500}}, 3200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With the window at 3200 the boxes cover 3286..3414. A note at 3270..3520 leaves the left,
    // 148 px away, nearer than the right, 238 px away. With 2000..3500, the left puts the boxes
    // before 1920 and the right puts them past 3520, so neither counts.
    EXPECT_DOUBLE_EQ(clearOf(3200, 86, 214, c.keepOff, area), c.want);
  }
}

TEST(VisitorRules, ArrivalsWithoutVisitorsOrAreaAreIgnored) {
  const QJsonObject area{{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1040}};
  const QJsonArray one{QJsonObject{{"kind", "home"}, {"visitor", QJsonObject{{"user_id", 1}}}}};
  EXPECT_FALSE(arrivalFrom(QJsonObject{{"visitors", QJsonArray{}}, {"area", area}}));
  EXPECT_FALSE(arrivalFrom(QJsonObject{{"area", area}}));
  EXPECT_FALSE(arrivalFrom(QJsonValue("x")));
  // An arrival needs both a non-empty visitors array and an area; petX is carried through as
  // given.
  EXPECT_FALSE(arrivalFrom(QJsonObject{{"visitors", one}})) << "no work area";
  const auto a = arrivalFrom(QJsonObject{{"visitors", one}, {"area", area}, {"petX", 300}});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->visitors.size(), 1u);
  EXPECT_EQ(a->size, "medium") << "no size stored";
  EXPECT_EQ(a->petX, 300);
}

TEST(VisitorRules, TagAndCardTextsByKind) {
  // Fixing the time zone makes the times in the card rows come out the same on every machine.
  kv::test::ScopedTz tz("Asia/Shanghai");
  VisitRecord v;
  v.visitor.nickname = "阿花";
  v.target_pet_name = "团子";
  v.at = 1790000000;  // 22:13 in Shanghai
  VisitorPet pet;
  pet.name = "豆豆";

  v.kind = "home";
  EXPECT_EQ(avatarLine(v), "来你的小窝看了看");
  EXPECT_EQ(nameTagLine(v), "来你的小窝做客啦 · 阿花");
  EXPECT_EQ(cardRow(v), "22:13 来你的小窝做客");
  EXPECT_EQ(cardSub(v), "同一个人一天只来一次");
  EXPECT_EQ(cardTitle(v), "阿花");

  v.kind = "pet";
  v.pet = pet;
  EXPECT_EQ(avatarLine(v), "看了团子的主页");
  EXPECT_EQ(nameTagLine(v), "来看你的主页啦 · 阿花");
  EXPECT_EQ(cardRow(v), "22:13 看了团子的主页");
  EXPECT_EQ(cardTitle(v), "豆豆 · 阿花");

  v.kind = "trip";
  // The trip row shows when the stay ends, 600 s after at, so 22:13 becomes 22:23.
  v.stay_until = 1790000000 + 600;
  EXPECT_EQ(avatarLine(v), "来串门了");
  EXPECT_EQ(nameTagLine(v), "来串门了 · 阿花");
  EXPECT_EQ(cardRow(v), "来串门，待到 22:23");
  EXPECT_EQ(cardSub(v), "摸摸它、送朵小红花，它回家会告诉主人");
}
