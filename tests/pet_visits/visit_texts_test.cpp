// The texts of visits and trips and the wait before a trip's end sync, as tables.
#include "ui/pet-window/visits/visit_texts.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <cmath>

namespace kv::visits {
namespace {

// Builds a visit with only a nickname and, when withPet is true, a pet with id 1 named petName,
// which may be empty; the kind, time and every other field keep their defaults.
VisitRecord visit(const QString& nickname, const QString& petName, bool withPet = true) {
  VisitRecord v;
  v.visitor.nickname = nickname;
  if (withPet) v.pet = VisitorPet{1, petName, {}, {}};
  return v;
}

TEST(VisitTexts, NamesAndRows) {
  // The pet's name is preferred. An empty pet name, or no pet at all, falls back to the owner's
  // nickname.
  EXPECT_EQ(visitorName(visit("阿花", "豆豆")), "豆豆");
  EXPECT_EQ(visitorName(visit("阿花", "")), "阿花") << "a pet without a name";
  EXPECT_EQ(visitorName(visit("阿花", "", false)), "阿花");

  const std::vector<VisitRecord> four{visit("a", "豆豆"), visit("小林", "", false),
                                      visit("c", "年糕"), visit("d", "布丁")};
  EXPECT_EQ(heldTitle(4), "今天有 4 位来串门");
  // Each visit is named as in visitorName, so the second shows "小林". The first three names are
  // joined with "、", and "…" follows only when more visits wait: four give the ellipsis, three do
  // not.
  EXPECT_EQ(heldNames(four), "豆豆、小林、年糕…");
  EXPECT_EQ(heldNames({four.begin(), four.begin() + 3}), "豆豆、小林、年糕");

  // With a pet the row reads pet name, " · ", nickname; without one it is the nickname alone.
  EXPECT_EQ(visitText(visit("阿花", "豆豆")), "豆豆 · 阿花");
  EXPECT_EQ(visitText(visit("阿花", "", false)), "阿花");
  VisitRecord v = visit("阿花", "豆豆");
  v.kind = "home";
  // The sub line depends on the kind: "home" names the nest, "pet" names target_pet_name's page,
  // and "trip" says the visitor came over. Each is followed by " · " and the given clock text.
  EXPECT_EQ(visitSub(v, "09:05"), "看了你的小窝 · 09:05");
  v.kind = "pet";
  v.target_pet_name = "团子";
  EXPECT_EQ(visitSub(v, "09:05"), "看了你的团子的主页 · 09:05");
  v.kind = "trip";
  EXPECT_EQ(visitSub(v, "09:05"), "来串门了 · 09:05");
}

TEST(VisitTexts, AGuestBecomesATripVisit) {
  TripGuest g;
  g.trip_id = 77;
  g.ends_at = 1790000600;
  g.visitor = Visitor{1002, "阿花", "https://x/a.png"};
  g.pet = VisitorPet{201, "豆豆", {}, {}};
  // The arrival time and the target pet name come from the arguments, and stay_until comes from
  // the guest's ends_at. The visitor's avatar is not carried over, and the phrases stay empty.
  const VisitRecord v = guestVisit(g, 1790000000, "团子");
  EXPECT_EQ(v.kind, "trip");
  EXPECT_EQ(v.at, 1790000000);
  EXPECT_EQ(v.target_pet_name, "团子");
  EXPECT_EQ(v.stay_until, 1790000600);
  EXPECT_EQ(v.trip_id, 77);
  EXPECT_TRUE(v.phrases.isEmpty());
  EXPECT_EQ(v.visitor.user_id, 1002);
  EXPECT_TRUE(v.visitor.avatar.isEmpty());
  ASSERT_TRUE(v.pet);
  EXPECT_EQ(v.pet->name, "豆豆");
}

// The "gone" status has no status text and gets the default "去串门" button; only "home" changes the
// button.
TEST(TripTexts, FriendsAndTheNote) {
  const struct {
    const char* status;
    const char* text;
    const char* button;
  } friends[] = {
      {"desktop", "在电脑前 · 走进 TA 的屏幕", "去串门"},
      {"app", "在用 App · 走到 TA 的 App 底栏", "去串门"},
      {"home", "都没开 · 去 TA 的小窝做客", "去小窝做客"},
      {"closed", "不接待来访", "去串门"},
      {"gone", "", "去串门"},
  };
  for (const auto& f : friends) {
    SCOPED_TRACE(f.status);
    EXPECT_EQ(friendStatus(f.status), QString::fromUtf8(f.text));
    EXPECT_EQ(friendButton(f.status), QString::fromUtf8(f.button));
  }
  TripFriends f;
  f.remaining = 3;
  f.minutes = 10;
  // Until active is set, the note counts the remaining trips. Once a host pet is active, its name
  // takes that place.
  EXPECT_EQ(friendsNote(f), "今天还能去 3 次 · 每次 10 分钟 · 只去电子宠物好友家");
  f.active = "豆豆";
  EXPECT_EQ(friendsNote(f), "正在豆豆家串门 · 每次 10 分钟 · 只去电子宠物好友家");

  TripState t;
  t.host_pet_name = "豆豆";
  EXPECT_EQ(leavingHint("豆豆"), "🎒 去豆豆家玩一会儿～");
  EXPECT_EQ(tripNoteTitle(t), "去豆豆家了");
  const struct {
    const char* mode;
    const char* sub;
  } notes[] = {{"home", "在 TA 的 App 小窝做客 · 14:30 回来"},
               {"app", "在 TA 的 App 上玩 · 14:30 回来"},
               {"desktop", "在 TA 的电脑上玩 · 14:30 回来"},
               {"", "在 TA 的电脑上玩 · 14:30 回来"}};
  // An empty mode, or any mode other than home or app, reads like desktop.
  for (const auto& n : notes) {
    t.mode = n.mode;
    EXPECT_EQ(tripNoteSub(t, "14:30"), QString::fromUtf8(n.sub)) << n.mode;
  }
}

// A recalled trip gets its own title. Flower and pat counts join the sub line only when above
// zero, and a message becomes a line quoted in host_name's name.
TEST(TripTexts, Reports) {
  const struct {
    bool recalled;
    double minutes, flowers, pats;
    const char* message;
    const char* title;
    const char* sub;
    const char* line;
  } cases[] = {
      {false, 10, 0, 0, "", "从豆豆家回来啦", "玩了 10 分钟", ""},
      {true, 3, 2, 5, "", "被叫回来啦", "玩了 3 分钟 · 收到 2 朵小红花 · 被摸了 5 下", ""},
      {false, 10, 0, 4, "下次再来", "从豆豆家回来啦", "玩了 10 分钟 · 被摸了 4 下",
       "阿花说：“下次再来”"},
      {false, 10, 1, 0, "", "从豆豆家回来啦", "玩了 10 分钟 · 收到 1 朵小红花", ""},
      // Numbers of the wrong kind: at least a minute, and no wild figures.
      {false, -5, -1, 0, "", "从豆豆家回来啦", "玩了 1 分钟", ""},
      {false, 1e300, 0, 1e300, "", "从豆豆家回来啦",
       "玩了 1000000000000000 分钟 · 被摸了 1000000000000000 下", ""},
  };
  for (const auto& c : cases) {
    TripState t;
    t.state = "back";
    t.host_pet_name = "豆豆";
    t.host_name = "阿花";
    t.recalled = c.recalled;
    t.minutes = c.minutes;
    t.flowers = c.flowers;
    t.pats = c.pats;
    t.message = QString::fromUtf8(c.message);
    SCOPED_TRACE(c.sub);
    EXPECT_EQ(reportTitle(t), QString::fromUtf8(c.title));
    EXPECT_EQ(reportSub(t), QString::fromUtf8(c.sub));
    EXPECT_EQ(reportMessage(t), QString::fromUtf8(c.line));
  }
  // Without minutes the record reads 1.
  EXPECT_EQ(reportSub(tripStateFrom(QJsonObject{{"state", "back"}})), "玩了 1 分钟");
}

// The wait is the trip's end plus 3 s minus now, kept between 5000 and 900000 ms. For example, an
// end 60 s ahead gives 60000 + 3000 = 63000 ms, and a NaN end takes the upper bound.
TEST(TripTexts, TheEndSyncWaitsThreeSecondsPastTheEndWithinBounds) {
  const qint64 now = 1'790'000'000'000;
  const double nowS = double(now) / 1000;
  const struct {
    double endsAt;
    qint64 wait;
  } cases[] = {
      {nowS - 3600, 5000},     // ended while the computer slept
      {nowS, 5000},            // 3 s past is still below the least wait
      {nowS + 60, 63000},      // a minute to go
      {nowS + 3600, 900000},   // an hour: 15 minutes
      {std::nan(""), 900000},  // no end to go by
  };
  for (const auto& c : cases) EXPECT_EQ(tripEndWait(c.endsAt, now), c.wait) << c.endsAt - nowS;
}

}  // namespace
}  // namespace kv::visits
