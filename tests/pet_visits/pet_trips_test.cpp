// Trips through the assembled pet: choosing a friend, walking off, the trip note, the sync
// planned for the end, calling the pet home, the report, failures, and a trip found at start.
#include <QJsonArray>

#include "tests/pet_visits/visits_fixture.h"

namespace kv::test {
namespace {

class TripsTest : public VisitsFixture {
 public:
  TripsTest() {
    serve("trip/friends",
          QJsonObject{{"remaining", 4},
                      {"minutes", 10},
                      {"active", QJsonValue()},
                      {"friends", QJsonArray{friendJson(201, "豆豆", "阿花", "desktop"),
                                             friendJson(202, "可乐", "小林", "app"),
                                             friendJson(203, "年糕", "木木", "home"),
                                             friendJson(204, "布丁", "七七", "closed")}}});
  }
  static QJsonObject friendJson(int id, const QString& name, const QString& owner,
                                const QString& status) {
    return QJsonObject{{"pet_id", id}, {"name", name}, {"owner_name", owner}, {"status", status}};
  }
  QJsonObject awayJson(double endsAt, const QString& mode = "desktop") const {
    return QJsonObject{
        {"state", "away"}, {"ends_at", endsAt}, {"host_pet_name", "豆豆"}, {"mode", mode}};
  }
  // Walks the pet off until it is away (or the time is up).
  void walkOff() {
    for (int i = 0; i < 600 && s().mode != PetMode::away; ++i) loop.advance(16);
  }
};

TEST_F(TripsTest, AWholeTripFromTheFriendsCardToTheReport) {
  bootWith();
  const double startX = s().winX;  // right of the screen's middle: it leaves to the right
  parts->trips.showTripFriends();
  EXPECT_EQ(views().cardClass(), "pcard trip");
  EXPECT_EQ(views().cardView()->width(), 250);
  EXPECT_EQ(cardTexts(), (QStringList{"去谁家串门？", "✕", "正在看看谁在家…"}));
  settleCalls();
  const QStringList texts = cardTexts();
  EXPECT_EQ(texts.mid(0, 3), (QStringList{"去谁家串门？", "✕",
                                          "今天还能去 4 次 · 每次 10 分钟 · 只去电子宠物好友家"}));
  EXPECT_EQ(texts.mid(3),
            (QStringList{"豆豆 · 阿花", "在电脑前 · 走进 TA 的屏幕", "去串门", "可乐 · 小林",
                         "在用 App · 走到 TA 的 App 底栏", "去串门", "年糕 · 木木",
                         "都没开 · 去 TA 的小窝做客", "去小窝做客", "布丁 · 七七", "不接待来访"}));
  bool offChip = false;
  for (QLabel* l : views().cardView()->findChildren<QLabel*>())
    offChip = offChip || (l->text() == "暂不接待" && l->isVisibleTo(views().cardView()));
  EXPECT_TRUE(offChip);

  const double endsAt = nowS() + 600;
  serve("trip/start",
        QJsonObject{{"host_pet_name", "年糕"}, {"ends_at", endsAt}, {"mode", "home"}});
  cardButton("去小窝做客")->click();
  EXPECT_EQ(cardTexts(), QStringList{"准备出门…"});
  settleCalls();
  EXPECT_EQ(body(requests("trip/start").back()).value("host_pet_id").toDouble(), 203);
  EXPECT_FALSE(views().cardShown());
  EXPECT_EQ(s().mode, PetMode::react);
  EXPECT_EQ(pet().actor().dir(), 1);
  EXPECT_EQ(prefs().millis(Pref::TouchedAt), double(loop.wallMs()));
  ASSERT_TRUE(parts->trips.trip());
  EXPECT_TRUE(parts->trips.tripEndPlanned());

  loop.advance(899);
  EXPECT_NE(s().mode, PetMode::leaving);
  loop.advance(1);
  ASSERT_EQ(s().mode, PetMode::leaving);
  EXPECT_EQ(bubbleText("text"), "🎒 去年糕家玩一会儿～");
  const size_t trayPushes = bridge.callsOf("tray_update").size();
  walkOff();
  ASSERT_EQ(s().mode, PetMode::away);
  EXPECT_GT(bridge.callsOf("tray_update").size(), trayPushes) << "the tray hears of the note";

  // The note at the screen edge, on screen, and the departure hint's timer does not take it.
  EXPECT_EQ(views().bubbleClass(), "bubble trip");
  EXPECT_EQ(bubbleText("title"), "去年糕家了");
  EXPECT_EQ(bubbleText("sub"), "在 TA 的 App 小窝做客 · " + clock(endsAt) + " 回来");
  EXPECT_EQ(bubbleText("hintBtn"), "叫它回家");
  EXPECT_EQ(views().bubbleBottom(), 8);
  const QRectF note = views().shownRects().front().translated(s().winX, s().winY);
  EXPECT_LE(note.right(), 1920);
  EXPECT_GT(s().winX, startX) << "at the edge it left by";
  EXPECT_EQ(s().winY, 740);
  loop.advance(5000);
  EXPECT_TRUE(views().bubbleShown());
  EXPECT_EQ(views().bubbleClass(), "bubble trip");
  EXPECT_TRUE(bridge.callsOf("pet_hit_rects").back().args.value("rects").toArray().size() == 1)
      << "only the note takes the mouse";

  // The sync brings it back with the report.
  syncWith({{"trip", QJsonObject{{"state", "back"},
                                 {"host_pet_name", "年糕"},
                                 {"host_name", "木木"},
                                 {"minutes", 10},
                                 {"flowers", 2},
                                 {"pats", 0},
                                 {"message", "欢迎再来"}}}});
  EXPECT_FALSE(parts->trips.trip());
  EXPECT_FALSE(parts->trips.tripEndPlanned());
  EXPECT_EQ(s().mode, PetMode::react);
  EXPECT_EQ(pet().actor().dir(), -1) << "facing the middle of the screen";
  // At the edge it came back by, with the whole window on screen: at the very end of its walk
  // range the report would reach past the screen's edge.
  EXPECT_EQ(s().winX, 1920 - 260);
  EXPECT_EQ(s().winY, 740);
  const QRectF report = views().shownRects().front().translated(s().winX, s().winY);
  EXPECT_LE(report.right(), 1920);
  EXPECT_EQ(bubbleText("title"), "从年糕家回来啦");
  EXPECT_EQ(bubbleText("sub"), "玩了 10 分钟 · 收到 2 朵小红花");
  EXPECT_EQ(bubbleText("text"), "木木说：“欢迎再来”");
  EXPECT_EQ(views().bubbleBottom(), 112 + 16);
  loop.advance(14999);
  EXPECT_TRUE(views().bubbleShown());
  loop.advance(1);
  EXPECT_FALSE(views().bubbleShown());
}

TEST_F(TripsTest, CallingItHomeSyncsAtOnceAndTheAnswerBringsItBack) {
  bootWith({{"trip", QJsonObject{{"state", "away"},
                                 {"ends_at", 1790000000 + 600},
                                 {"host_pet_name", "豆豆"},
                                 {"mode", "app"}}}});
  // Found away at start: away at once, without walking off.
  ASSERT_EQ(s().mode, PetMode::away);
  EXPECT_EQ(bubbleText("sub"), "在 TA 的 App 上玩 · " + clock(1790000600) + " 回来");

  const size_t before = syncs();
  views().bubbleClicked();
  views().bubbleClicked();  // a second click while the first is on its way
  settleCalls();
  ASSERT_EQ(requests("trip/recall").size(), 1u);
  EXPECT_EQ(syncs(), before + 1);
  EXPECT_TRUE(lastSyncFull());
  EXPECT_EQ(s().mode, PetMode::away) << "only the sync's answer brings it home";

  // Back without a report (the answer says no trip): home, no bubble.
  syncWith({{"trip", QJsonValue::Null}});
  EXPECT_EQ(s().mode, PetMode::react);
  EXPECT_FALSE(views().bubbleShown());

  // A report without gifts or minutes.
  syncWith(
      {{"trip", QJsonObject{{"state", "back"}, {"recalled", true}, {"host_pet_name", "豆豆"}}}});
  EXPECT_EQ(bubbleText("title"), "被叫回来啦");
  EXPECT_EQ(bubbleText("sub"), "玩了 1 分钟");
  EXPECT_EQ(bubbleText("text"), "");
}

TEST_F(TripsTest, TheEndSyncIsPlannedFromTheTripsEnd) {
  bootWith();
  // Ended while the computer slept: 5 s after the plan.
  syncWith({{"trip", awayJson(nowS() - 3600)}});
  ASSERT_EQ(s().mode, PetMode::away);
  size_t before = syncs();
  loop.advance(4999);
  EXPECT_EQ(syncs(), before);
  loop.advance(1);
  EXPECT_EQ(syncs(), before + 1);
  EXPECT_TRUE(lastSyncFull());

  // An hour to go: after 15 minutes, and again after each away answer.
  syncWith({{"trip", awayJson(nowS() + 3600)}});
  before = syncs();
  loop.advance(15 * 60 * 1000 - 1);
  EXPECT_EQ(syncs(), before);
  serve("sync", QJsonObject{{"changed", true}, {"v", "fpx"}, {"trip", awayJson(nowS() + 2700)}});
  loop.advance(1);
  EXPECT_EQ(syncs(), before + 1);
  EXPECT_TRUE(parts->trips.tripEndPlanned());
  loop.advance(15 * 60 * 1000 - 1);
  EXPECT_EQ(syncs(), before + 1);
  loop.advance(1);
  EXPECT_EQ(syncs(), before + 2);
}

// The service may move the trip's end or say more about where the pet is: the note on show
// says it at once; a note another bubble has put away says it when it comes back.
TEST_F(TripsTest, ALaterSyncsEndAndHostShowInTheNote) {
  bootWith();
  const double endsAt = nowS() + 600;
  syncWith({{"trip", awayJson(endsAt)}});
  ASSERT_EQ(s().mode, PetMode::away);
  EXPECT_EQ(bubbleText("title"), "去豆豆家了");
  EXPECT_EQ(bubbleText("sub"), "在 TA 的电脑上玩 · " + clock(endsAt) + " 回来");
  const size_t trayPushes = bridge.callsOf("tray_update").size();

  QJsonObject moved = awayJson(endsAt + 1200, "app");
  moved.insert("host_pet_name", "可乐");
  syncWith({{"trip", moved}});
  EXPECT_EQ(views().bubbleClass(), "bubble trip");
  EXPECT_EQ(bubbleText("title"), "去可乐家了");
  EXPECT_EQ(bubbleText("sub"), "在 TA 的 App 上玩 · " + clock(endsAt + 1200) + " 回来");
  EXPECT_GT(bridge.callsOf("tray_update").size(), trayPushes) << "the tray hears of it";

  // Another bubble meanwhile stays until it goes; the note then has the newest word.
  views().showHint("提示");
  moved.insert("ends_at", endsAt + 1800);
  syncWith({{"trip", moved}});
  EXPECT_EQ(bubbleText("text"), "提示");
  views().hideBubble();
  parts->trips.showTripNote();
  EXPECT_EQ(bubbleText("sub"), "在 TA 的 App 上玩 · " + clock(endsAt + 1800) + " 回来");
}

TEST_F(TripsTest, FailuresAreShownAndThePetStays) {
  bootWith();
  refuse("trip/friends", "还没绑定宠物");
  parts->trips.showTripFriends();
  settleCalls();
  EXPECT_EQ(cardTexts(), (QStringList{"还没绑定宠物", "✕"}));

  serve("trip/friends",
        QJsonObject{{"remaining", 2},
                    {"minutes", 10},
                    {"friends", QJsonArray{friendJson(201, "豆豆", "阿花", "desktop")}}});
  refuse("trip/start", "豆豆今天不方便");
  parts->trips.showTripFriends();
  settleCalls();
  clickCard("去串门");
  EXPECT_EQ(cardTexts(), (QStringList{"豆豆今天不方便", "✕"}));
  EXPECT_FALSE(parts->trips.trip());
  loop.advance(2000);
  EXPECT_NE(s().mode, PetMode::leaving);

  // Away, a failed recall says why for 2 s; the trip and its note go on.
  syncWith({{"trip", awayJson(nowS() + 600)}});
  ASSERT_EQ(s().mode, PetMode::away);
  refuse("trip/recall", "叫不回来");
  views().bubbleClicked();
  settleCalls();
  EXPECT_EQ(bubbleText("text"), "叫不回来");
  loop.advance(2000);
  EXPECT_EQ(s().mode, PetMode::away);
  EXPECT_EQ(views().bubbleClass(), "bubble trip");
  EXPECT_EQ(bubbleText("hintBtn"), "叫它回家");
}

TEST_F(TripsTest, TheFriendsCardWhileATripRunsOrNoneAreLeft) {
  bootWith();
  serve("trip/friends",
        QJsonObject{{"remaining", 0},
                    {"minutes", 10},
                    {"friends", QJsonArray{friendJson(201, "豆豆", "阿花", "desktop"),
                                           friendJson(204, "布丁", "七七", "closed")}}});
  parts->trips.showTripFriends();
  settleCalls();
  EXPECT_EQ(cardTexts(),
            (QStringList{"去谁家串门？", "✕", "今天还能去 0 次 · 每次 10 分钟 · 只去电子宠物好友家",
                         "豆豆 · 阿花", "在电脑前 · 走进 TA 的屏幕", "布丁 · 七七", "不接待来访"}));

  serve("trip/friends", QJsonObject{{"remaining", 3}, {"minutes", 10}, {"friends", QJsonArray{}}});
  parts->trips.showTripFriends();
  settleCalls();
  EXPECT_EQ(cardTexts().last(),
            "还没有电子宠物好友。在 App 附近地图或宠友配对里互相打个招呼，就能来回串门了。");

  // Asked for while away: it says where the pet is; closed, the trip note is back.
  syncWith({{"trip", awayJson(nowS() + 600)}});
  serve("trip/friends",
        QJsonObject{{"remaining", 3},
                    {"minutes", 10},
                    {"active", QJsonObject{{"host_pet_name", "豆豆"}}},
                    {"friends", QJsonArray{friendJson(201, "豆豆", "阿花", "desktop")}}});
  parts->trips.showTripFriends();
  settleCalls();
  EXPECT_FALSE(views().bubbleShown());
  EXPECT_EQ(cardTexts(),
            (QStringList{"去谁家串门？", "✕", "正在豆豆家串门 · 每次 10 分钟 · 只去电子宠物好友家",
                         "豆豆 · 阿花", "在电脑前 · 走进 TA 的屏幕"}));
  clickCard("✕");
  EXPECT_EQ(views().bubbleClass(), "bubble trip");
}

// Unbound, no sync would ever bring it back: it comes home at once, and the revocation's hint
// stays.
TEST_F(TripsTest, ARevokedBindingBringsThePetHome) {
  bootWith({{"trip", awayJson(nowS() + 600)}});
  ASSERT_EQ(s().mode, PetMode::away);
  bridge.emitEvent("desktop-session-revoked", QJsonObject{});
  settleCalls();
  EXPECT_NE(s().mode, PetMode::away);
  EXPECT_FALSE(parts->trips.trip());
  EXPECT_FALSE(parts->trips.tripEndPlanned());
  EXPECT_EQ(bubbleText("text"), "已解除绑定，点我重新扫码");
}

// Set off while in the hand: it walks off once put down.
TEST_F(TripsTest, APetInTheHandSetsOffOnceFree) {
  bootWith();
  serve("trip/start", QJsonObject{{"host_pet_name", "豆豆"}, {"ends_at", nowS() + 600}});
  parts->trips.startTrip(201);
  settleCalls();
  pet().setPressed(true);
  ASSERT_TRUE(pet().pickUp());
  loop.advance(1500);
  EXPECT_EQ(s().mode, PetMode::held);
  pet().putDown(s().winX);
  loop.advance(600);
  EXPECT_EQ(s().mode, PetMode::leaving);
}

}  // namespace
}  // namespace kv::test
