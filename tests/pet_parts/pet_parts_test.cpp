// The pet window as the program assembles it, over a scripted bridge and virtual time: what
// one concern does reaches the others (tray, do-not-disturb, held notices).
#include "ui/pet-window/pet_parts.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>

#include "tests/support/parts_fixture.h"

namespace kv::test {
namespace {

QJsonObject noticeJson(const QString& id, const QString& category = QStringLiteral("order")) {
  return QJsonObject{{"id", id},
                     {"ids", QJsonArray{id + "-m"}},
                     {"count", 1},
                     {"text", "新提醒 " + id},
                     {"category", category},
                     {"created_at", 1790000000}};
}

class PartsTest : public PartsFixture {
 public:
  PartsTest() {
    serve("chat/recent",
          QJsonObject{
              {"title", "小林"}, {"full", true}, {"can_reply", true}, {"messages", QJsonArray{}}});
    serve("chat/reply", QJsonObject{{"status", "sent"}});
  }

  void sync(const QJsonArray& notices) {
    serve("sync",
          QJsonObject{{"changed", true}, {"v", QString("fp%1").arg(++fp)}, {"notices", notices}});
    parts->sync.syncOnce();
    loop.advance(50);
  }
  QPushButton* button(const QString& text) { return cardButton(text); }

  int fp = 0;
};

// Reading, opening on the phone and answering a chat close entries: the tray's count follows at
// once, not at a later sync.
TEST_F(PartsTest, TheTrayCountFollowsTheCardsActionsAtOnce) {
  struct Case {
    const char* what;
    std::function<void(PartsTest&)> act;
  } cases[] = {
      {"全部已读", [](PartsTest& t) { t.button(QStringLiteral("全部已读"))->click(); }},
      {"在手机上打开", [](PartsTest& t) { t.button(QStringLiteral("在手机上打开"))->click(); }},
  };
  boot();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sync(QJsonArray{noticeJson(QString("a%1").arg(++n))});
    ASSERT_EQ(lastTray().value("unread").toInt(), 1);
    parts->views.showNoticeCard();
    ASSERT_NE(button(QString::fromUtf8(c.what)), nullptr);
    c.act(*this);
    loop.advance(50);
    EXPECT_EQ(lastTray().value("unread").toInt(), 0);
  }

  // A chat answered from the desktop.
  sync(QJsonArray{noticeJson("c1", "chat")});
  ASSERT_EQ(lastTray().value("unread").toInt(), 1);
  parts->views.chat().show(parts->notices.pending().front());
  loop.advance(50);
  QLineEdit* field = parts->views.chat().replyField();
  ASSERT_NE(field, nullptr);
  field->setText(QStringLiteral("好的"));
  parts->views.chat().sendReply();
  loop.advance(50);
  EXPECT_EQ(lastTray().value("unread").toInt(), 0);
}

TEST_F(PartsTest, DoNotDisturbFromTheCardReachesTheTrayAtOnce) {
  boot();
  parts->views.showNoticeCard();
  QPushButton* dnd = button(QStringLiteral("勿扰 1 小时"));
  ASSERT_NE(dnd, nullptr);
  dnd->click();
  loop.flush();
  EXPECT_EQ(lastTray().value("dnd_until").toDouble(), double(loop.wallMs() + 3600000));
  EXPECT_EQ(parts->pet.state().mode, PetMode::sleep);
  EXPECT_FALSE(parts->views.cardShown());

  // Its end passing while asleep goes through the same door: awake, and the tray knows.
  loop.advance(3600000 + 5000);
  EXPECT_EQ(parts->prefs.millis(Pref::DndUntil), 0);
  EXPECT_EQ(parts->pet.state().mode, PetMode::idle);
  EXPECT_EQ(lastTray().value("dnd_until").toDouble(), 0);
}

// While a full-screen program runs the pet hides and notices wait; when it ends they bubble
// at once, not at the next wake-up.
TEST_F(PartsTest, NoticesHeldWhileAFullScreenProgramRanBubbleWhenItEnds) {
  boot();
  bridge.answer("foreground_busy", true);
  loop.advance(5000);
  ASSERT_EQ(parts->pet.state().mode, PetMode::hide);
  sync(QJsonArray{noticeJson("h1")});
  EXPECT_EQ(parts->notices.queue().held.size(), 1u);
  EXPECT_FALSE(parts->views.bubbleShown());

  bridge.answer("foreground_busy", false);
  loop.advance(5000);
  EXPECT_NE(parts->pet.state().mode, PetMode::hide);
  EXPECT_TRUE(parts->notices.queue().held.empty());
  EXPECT_TRUE(parts->views.bubbleShown());
  EXPECT_EQ(parts->views.bubbleClass(), QStringLiteral("bubble"));
}

// Back from the edge into do-not-disturb the pet sleeps on: the notices stay behind the badge.
TEST_F(PartsTest, NoticesHeldWhileHiddenStayHeldWhenThePetComesBackAsleep) {
  boot();
  bridge.answer("foreground_busy", true);
  loop.advance(5000);
  ASSERT_EQ(parts->pet.state().mode, PetMode::hide);
  sync(QJsonArray{noticeJson("h1")});
  parts->sleep.setDnd(double(loop.wallMs() + 3600000));

  bridge.answer("foreground_busy", false);
  loop.advance(5000);
  EXPECT_EQ(parts->pet.state().mode, PetMode::sleep);
  EXPECT_EQ(parts->notices.queue().held.size(), 1u);
  EXPECT_EQ(parts->views.bubbleClass(), QStringLiteral("bubble mini"));
}

// What the program joins, joined: the views' rectangles reach the click-through list, the tray's
// ids reach their one handler, the binding event reaches the session.
TEST_F(PartsTest, EverySeamOfTheAssemblyIsJoined) {
  boot();
  parts->views.showHint(QStringLiteral("在这儿"));
  loop.advance(100);
  const auto hits = bridge.callsOf("pet_hit_rects");
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.back().args.value("rects").toArray().size(), 2) << "the pet box and the bubble";

  bridge.emitEvent("tray", "dnd-1h");
  loop.flush();
  EXPECT_EQ(parts->pet.state().mode, PetMode::sleep);
  EXPECT_EQ(lastTray().value("dnd_until").toDouble(), double(loop.wallMs() + 3600000));

  const auto sessions = [this] {
    int n = 0;
    for (const auto& c : bridge.callsOf("api_call"))
      n += c.args.value("path").toString().startsWith("/api/desktopPet/session");
    return n;
  };
  const int before = sessions();
  bridge.emitEvent("desktop-bound");
  loop.advance(50);
  EXPECT_EQ(sessions(), before + 1);
}

}  // namespace
}  // namespace kv::test
