// The update offer in the pet window as the program assembles it: the sign, the card and its
// actions, the reminder tonight, skipping, the forced minimum version and the tray's mark.
#include <QDateTime>
#include <QJsonArray>
#include <QLabel>
#include <QTimeZone>

#include "tests/pet_update/update_fixture.h"
#include "tests/support/scoped_tz.h"

namespace kv::test {
namespace {

class PetUpdateTest : public UpdateFixture {
 public:
  void sync(const QJsonArray& notices = {}, const QJsonArray& closed = {}) {
    serve("sync", QJsonObject{{"changed", true},
                              {"v", QString("fp%1").arg(++fp)},
                              {"notices", notices},
                              {"closed", closed}});
    parts->sync.syncOnce();
    loop.advance(50);
  }
  static QJsonObject notice(const QString& id) {
    return QJsonObject{{"id", id},           {"ids", QJsonArray{id}}, {"count", 1},
                       {"text", "快递到了"}, {"category", "order"},   {"created_at", 1790000000}};
  }
  int fp = 0;
};

TEST_F(PetUpdateTest, TheSignShrinksStaysThroughSyncsAndOpensTheCard) {
  boot();
  available(updateJson("1.2.0", "新增换装；修复掉线"));
  EXPECT_EQ(views().bubbleClass(), "bubble sign");
  EXPECT_EQ(bubbleText("title"), "有新版本 1.2.0");
  EXPECT_EQ(bubbleText("sub"), "点牌子看看更新了什么");
  EXPECT_TRUE(offer().signShown());
  EXPECT_EQ(s().mode, PetMode::react) << "the pet is happy about it";
  EXPECT_EQ(trayUpdate(), "1.2.0");

  loop.advance(15999);
  EXPECT_EQ(views().bubbleClass(), "bubble sign");
  loop.advance(1);
  EXPECT_EQ(views().bubbleClass(), "bubble mini sign-mini");
  EXPECT_EQ(bubbleText("text"), "⬆ 新版本");
  EXPECT_FALSE(offer().signShown());
  sync();
  EXPECT_TRUE(views().bubbleShown()) << "a sync with nothing waiting leaves the small sign";

  views().bubbleClicked();
  EXPECT_FALSE(views().bubbleShown());
  EXPECT_EQ(views().cardClass(), "pcard update");
  EXPECT_EQ(views().cardView()->width(), 250);
  EXPECT_EQ(cardTexts(),
            (QStringList{"桌面宠物 1.2.0", "下载后自动重启 · 当前 1.0.0", "✕", "• 新增换装",
                         "• 修复掉线", "现在更新", "今晚再说", "跳过此版"}));

  // Closed, the offer stays as the small sign and in the tray.
  clickCard("✕");
  EXPECT_FALSE(views().cardShown());
  EXPECT_EQ(views().bubbleClass(), "bubble mini sign-mini");
  EXPECT_EQ(trayUpdate(), "1.2.0");

  // A notice bubble replaces the sign.
  available(updateJson("1.2.0"));
  sync(QJsonArray{notice("n1")});
  EXPECT_EQ(views().bubbleClass(), "bubble");
  EXPECT_FALSE(offer().signShown());
}

TEST_F(PetUpdateTest, TheServicesNotesOnlyForTheSameVersion) {
  serve("session",
        QJsonObject{{"poll_seconds", 10},
                    {"release", QJsonObject{{"version", "1.2.0"}, {"notes", "会话一；会话二"}}}});
  boot();
  available(updateJson("1.3.0", "记录一"));
  views().bubbleClicked();
  EXPECT_TRUE(cardHas("• 记录一"));
  EXPECT_FALSE(cardHas("• 会话一"));
  available(updateJson("1.2.0", "记录一"));
  views().bubbleClicked();
  EXPECT_TRUE(cardHas("• 会话一"));
  EXPECT_TRUE(cardHas("• 会话二"));
  EXPECT_FALSE(cardHas("• 记录一"));
}

// The service's notes are not cut on the way: 5,000 characters with markup stay plain text and
// the card stays within the window.
TEST_F(PetUpdateTest, LongNotesWithMarkupShowPlainInACardThatFits) {
  const QString markup = "<b>新</b>换装<img src=x>";
  serve("session",
        QJsonObject{
            {"poll_seconds", 10},
            {"release", QJsonObject{{"version", "1.2.0"},
                                    {"notes", markup + "；" + QString("长").repeated(5000)}}}});
  boot();
  available(updateJson("1.2.0"));
  views().bubbleClicked();
  ASSERT_TRUE(cardHas("• " + markup));
  QCoreApplication::processEvents();
  const QWidget* card = views().cardView();
  EXPECT_LE(card->geometry().bottom(), 300);
  EXPECT_GE(card->geometry().top(), 0);
  for (const QLabel* l : card->findChildren<QLabel*>()) {
    EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().left(20).toStdString();
    EXPECT_LE(l->height(), 80) << l->text().left(20).toStdString();
  }
  if (const QString dir = qEnvironmentVariable("KV_SHOT_DIR"); !dir.isEmpty())
    window.grab().save(dir + "/update-card-long-notes.png");
}

TEST_F(PetUpdateTest, ASkippedVersionComesBackOnlyForced) {
  boot();
  available(updateJson("1.2.0"));
  views().bubbleClicked();
  clickCard("跳过此版");
  EXPECT_FALSE(views().cardShown());
  EXPECT_EQ(prefs().text(Pref::SkipVersion).value_or(""), "1.2.0");
  EXPECT_FALSE(offer().updateInfo());
  EXPECT_EQ(trayUpdate(), "") << "the tray's mark goes";

  available(updateJson("1.2.0"));
  ready(updateJson("1.2.0"));
  EXPECT_FALSE(views().bubbleShown());
  EXPECT_EQ(trayUpdate(), "");

  available(updateJson("1.3.0"));
  EXPECT_TRUE(signShown());
  EXPECT_EQ(trayUpdate(), "1.3.0");

  // Below the service's minimum, the skipped version is the one to take.
  serveMinimum("1.1.0");
  bridge.answer("update_check", updateJson("1.2.0"));
  parts->sync.loadSession();
  loop.advance(50);
  EXPECT_EQ(views().cardClass(), "pcard update forced");
  EXPECT_EQ(trayUpdate(), "1.2.0");
}

TEST_F(PetUpdateTest, AForcedOfferHasNoWayOutAndKeepsNoticeBubblesAway) {
  serveMinimum("1.1.0");
  bridge.answer("update_check", updateJson("1.2.0", "安全修复"));
  boot();
  EXPECT_TRUE(offer().updateForced());
  EXPECT_EQ(views().cardClass(), "pcard update forced");
  EXPECT_EQ(cardTexts(), (QStringList{"需要更新后才能继续收提醒", "当前 1.0.0 · 最低 1.1.0",
                                      "• 安全修复", "现在更新"}));

  // An offer from the updater does not replace it.
  available(updateJson("1.3.0"));
  EXPECT_EQ(views().cardClass(), "pcard update forced");
  EXPECT_FALSE(views().bubbleShown());

  // A tap closes the card; a hint still shows, a sync does not take it away, and a click on
  // it brings the card back.
  views().tapped();
  ASSERT_FALSE(views().cardShown());
  views().showHint("我在这儿");
  sync();
  EXPECT_EQ(bubbleText("text"), "我在这儿");
  views().bubbleClicked();
  EXPECT_EQ(views().cardClass(), "pcard update forced");
  EXPECT_FALSE(views().bubbleShown());

  // No notice bubble, with the card open or closed.
  sync(QJsonArray{notice("n1")});
  EXPECT_FALSE(views().bubbleShown());
  views().tapped();
  sync(QJsonArray{notice("n2")});
  EXPECT_FALSE(views().bubbleShown());
  EXPECT_EQ(lastTray().value("unread").toInt(), 2) << "the entries still wait";
}

TEST_F(PetUpdateTest, TonightRemindsAtTenAndNeverWithinAMinute) {
  const ScopedTz tz("Asia/Shanghai");
  const QTimeZone zone("Asia/Shanghai");
  loop.setWall(QDateTime(QDate(2026, 5, 4), QTime(23, 10), zone).toMSecsSinceEpoch());
  const qint64 ten = QDateTime(QDate(2026, 5, 5), QTime(22, 0), zone).toMSecsSinceEpoch();
  available(updateJson("1.2.0"));
  views().bubbleClicked();
  clickCard("今晚再说");
  EXPECT_FALSE(views().cardShown());
  EXPECT_EQ(qint64(prefs().millis(Pref::UpdateSnooze)), ten);
  EXPECT_EQ(bubbleText("text"), "好，今晚 10 点后再提醒你");
  loop.advance(2200);
  EXPECT_FALSE(views().bubbleShown());

  // The updater's next broadcast waits too; the tray keeps its mark.
  available(updateJson("1.2.0"));
  EXPECT_FALSE(views().bubbleShown());
  EXPECT_EQ(trayUpdate(), "1.2.0");
  loop.advance(ten - loop.wallMs() - 1);
  EXPECT_FALSE(views().bubbleShown());
  loop.advance(1);
  EXPECT_TRUE(signShown());
  EXPECT_EQ(prefs().text(Pref::UpdateSnooze).value_or(""), "0");

  // A reminder time only seconds away still waits a minute.
  views().hideBubble();
  prefs().setMillis(Pref::UpdateSnooze, double(loop.wallMs() + 5000));
  available(updateJson("1.2.0"));
  loop.advance(59999);
  EXPECT_FALSE(views().bubbleShown());
  loop.advance(1);
  EXPECT_TRUE(signShown());
}

TEST_F(PetUpdateTest, AStoredReminderIsTakenUpAtWindowStart) {
  prefs().setMillis(Pref::UpdateSnooze, double(loop.wallMs() + 3600000));
  boot();
  EXPECT_TRUE(offer().snoozePending());
  available(updateJson("1.2.0"));
  EXPECT_FALSE(views().bubbleShown());
  loop.advance(3600000);
  EXPECT_TRUE(signShown());
}

TEST_F(PetUpdateTest, AReadyUpdateTurnsTheSignAndOffersARestart) {
  boot();
  available(updateJson("1.2.0"));
  EXPECT_EQ(bubbleText("title"), "有新版本 1.2.0");
  ready(updateJson("1.2.0"));
  EXPECT_EQ(bubbleText("title"), "新版本 1.2.0 已准备好");
  EXPECT_EQ(bubbleText("sub"), "下次启动就用上了，点牌子看看");
  EXPECT_TRUE(offer().updateReady());

  views().bubbleClicked();
  EXPECT_EQ(cardTexts(),
            (QStringList{"桌面宠物 1.2.0 已准备好", "已在后台下载好，下次启动生效 · 当前 1.0.0",
                         "✕", "• 体验优化与问题修复", "现在重启", "下次启动再说"}));
  clickCard("下次启动再说");
  EXPECT_FALSE(views().cardShown());
  EXPECT_EQ(views().bubbleClass(), "bubble mini sign-mini");

  // The restart fails: no card claims it is restarting, a hint says what to do.
  views().bubbleClicked();
  bridge.refuse("update_apply", "installer failed");
  cardButton("现在重启")->click();
  EXPECT_EQ(cardTexts(), QStringList{"正在重启…"});
  settleCalls();
  EXPECT_EQ(bridge.callsOf("update_apply").size(), 1u);
  EXPECT_FALSE(views().cardShown());
  EXPECT_EQ(bubbleText("text"), "重启失败，退出后再打开就是新版本");
  loop.advance(2599);
  EXPECT_TRUE(views().bubbleShown());
  loop.advance(1);
  EXPECT_FALSE(views().bubbleShown());

  // A newer version than the one downloaded has to be fetched first.
  available(updateJson("1.3.0"));
  EXPECT_EQ(bubbleText("title"), "有新版本 1.3.0");
  EXPECT_FALSE(offer().updateReady());
}

TEST_F(PetUpdateTest, AFailedInstallSaysSoWithTheCrossEvenWhenForced) {
  boot();
  bridge.refuse("update_install", "download failed");
  available(updateJson("1.2.0"));
  views().bubbleClicked();
  cardButton("现在更新")->click();
  EXPECT_EQ(cardTexts(), QStringList{"正在更新，完成后自动重启…"});
  settleCalls();
  EXPECT_EQ(cardTexts(), (QStringList{"更新失败，稍后再试", "✕"}));
  clickCard("✕");
  EXPECT_FALSE(views().cardShown());

  serveMinimum("1.1.0");
  bridge.answer("update_check", updateJson("1.2.0"));
  parts->sync.loadSession();
  loop.advance(50);
  ASSERT_EQ(views().cardClass(), "pcard update forced");
  EXPECT_FALSE(cardHas("✕"));
  clickCard("现在更新");
  EXPECT_EQ(cardTexts(), (QStringList{"更新失败，稍后再试", "✕"}));
  EXPECT_EQ(views().cardClass(), "pcard update forced");
  clickCard("✕");
  EXPECT_FALSE(views().cardShown());
  EXPECT_EQ(bridge.callsOf("update_install").size(), 2u);
}

// The updater answers instead of restarting when it finds nothing newer: no card is left
// saying it is updating, and the stale offer goes.
TEST_F(PetUpdateTest, AnInstallThatFindsNothingNewerSaysSo) {
  boot();
  bridge.answer("update_install", "已是最新版本");
  available(updateJson("1.2.0"));
  views().bubbleClicked();
  clickCard("现在更新");
  EXPECT_FALSE(views().cardShown());
  EXPECT_EQ(bubbleText("text"), "已是最新版本");
  EXPECT_FALSE(offer().updateInfo());
  EXPECT_EQ(trayUpdate(), "");
}

// While an install or a restart runs, the card asked for again (from the tray) says so
// instead of offering the buttons: a second request would be refused as busy and the card would
// report a failure while the first one goes on.
TEST_F(PetUpdateTest, TheCardAskedForAgainWhileUpdatingOffersNothingTwice) {
  boot();
  available(updateJson("1.2.0"));
  views().bubbleClicked();
  cardButton("现在更新")->click();
  offer().showUpdateCard();
  EXPECT_EQ(cardTexts(), QStringList{"正在更新，完成后自动重启…"});
  if (QPushButton* again = cardButton("现在更新")) again->click();
  settleCalls();
  EXPECT_EQ(bridge.callsOf("update_install").size(), 1u);

  ready(updateJson("1.3.0"));
  views().bubbleClicked();
  cardButton("现在重启")->click();
  offer().showUpdateCard();
  EXPECT_EQ(cardTexts(), QStringList{"正在重启…"});
  if (QPushButton* again = cardButton("现在重启")) again->click();
  EXPECT_EQ(bridge.callsOf("update_apply").size(), 1u);
}

TEST_F(PetUpdateTest, TheTrayAsksForTheCardWithNothingOnOffer) {
  boot();
  struct Case {
    const char* what;
    std::function<void()> answer;
    QString hint;
  } cases[] = {
      {"the newest", [this] { bridge.answer("update_check", QJsonValue()); }, "已是最新版本"},
      {"check failed", [this] { bridge.refuse("update_check", "offline"); }, "暂时无法检查更新"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.answer();
    bridge.emitEvent("tray", "update-card");
    settleCalls();
    EXPECT_FALSE(views().cardShown());
    EXPECT_EQ(bubbleText("text"), c.hint);
    loop.advance(1999);
    EXPECT_TRUE(views().bubbleShown());
    loop.advance(1);
    EXPECT_FALSE(views().bubbleShown());
  }
  bridge.answer("update_check", updateJson("1.2.0"));
  bridge.emitEvent("tray", "update-card");
  settleCalls();
  EXPECT_EQ(views().cardClass(), "pcard update");
  EXPECT_TRUE(cardHas("桌面宠物 1.2.0"));
  EXPECT_EQ(trayUpdate(), "1.2.0");
}

TEST_F(PetUpdateTest, TheMinimumVersionIsCheckedAfterEachSessionLoad) {
  serveMinimum("1.1");  // not a release version: never forces
  boot();
  EXPECT_TRUE(bridge.callsOf("update_check").empty());

  serveMinimum("1.1.0");
  bridge.answer("update_check", QJsonValue());  // no update to be had
  bridge.emitEvent("desktop-settings-changed");
  loop.advance(50);
  EXPECT_EQ(bridge.callsOf("update_check").size(), 1u);
  EXPECT_EQ(bubbleText("text"), "这个版本太旧了，请到官网下载最新版");
  EXPECT_FALSE(offer().updateForced());
  loop.advance(600000);
  EXPECT_EQ(bubbleText("text"), "这个版本太旧了，请到官网下载最新版") << "no time limit";

  // Unbound: no check at all.
  bridge.answer("token_get", QJsonValue());
  bridge.emitEvent("desktop-settings-changed");
  loop.advance(50);
  EXPECT_EQ(bridge.callsOf("update_check").size(), 1u);
}

class AutoUpdateTest : public UpdateFixture,
                       public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(AutoUpdateTest, BackgroundUpdatesAreOffOnlyForZero) {
  const auto [stored, enabled] = GetParam();
  if (stored) prefs().set(Pref::AutoUpdate, stored);
  boot();
  const auto calls = bridge.callsOf("update_auto_set");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args.value("enabled").toBool(), enabled) << (stored ? stored : "absent");
}

INSTANTIATE_TEST_SUITE_P(Stored, AutoUpdateTest,
                         ::testing::Values(std::pair<const char*, bool>{"0", false},
                                           std::pair<const char*, bool>{nullptr, true},
                                           std::pair<const char*, bool>{"1", true},
                                           std::pair<const char*, bool>{"", true},
                                           std::pair<const char*, bool>{"false", true},
                                           std::pair<const char*, bool>{"00", true}));

}  // namespace
}  // namespace kv::test
