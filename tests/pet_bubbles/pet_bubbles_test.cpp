// The pet window's views: the bubble's contents and timers, click rules, placement, the notice
// card's actions, the chat quick view and the clickable rectangles.
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/pet_bubbles/bubbles_fixture.h"
#include "tests/support/scoped_tz.h"
#include "ui/notices.h"
#include "ui/pet-window/template_pet.h"
#include "ui/sprite/sheet.h"

using namespace kv;
using kv::test::entry;

namespace {

class BubblesTest : public test::BubblesFixture {
 public:
  // Texts shown in the card, in creation order: lines and buttons.
  QStringList cardTexts() const {
    QStringList out;
    if (!views->cardShown()) return out;
    QCoreApplication::processEvents();
    for (QWidget* w : views->cardView()->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(views->cardView())) continue;
      if (auto* t = dynamic_cast<kv::views::TextLine*>(w)) out << t->full();
      if (auto* b = qobject_cast<QPushButton*>(w)) out << b->text();
    }
    return out;
  }
  QPushButton* cardButton(const QString& text) const {
    for (auto* b : views->cardView()->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisibleTo(views->cardView())) return b;
    return nullptr;
  }
  void click(const QString& text) {
    QPushButton* b = cardButton(text);
    ASSERT_TRUE(b) << text.toStdString();
    b->click();
    settleCalls();
  }
  QWidget* bubblePart(const char* name) const {
    return views->bubbleView()->findChild<QWidget*>(name);
  }
  QString bubbleText(const char* name) const {
    auto* w = views->bubbleView()->findChild<QLabel*>(name);
    if (!w || w->isHidden()) return {};
    auto* t = dynamic_cast<kv::views::TextLine*>(w);
    return t ? t->full() : w->text();
  }
  void chatWith(const QJsonObject& recent) {
    serve("chat/recent", recent);
    views->chat().show(chat);
    settleCalls();
  }
  Notice chat = entry("c1", "chat", 2, 1500, "小明");
  QJsonObject canReply{{"title", "小明"},
                       {"full", true},
                       {"can_reply", true},
                       {"messages", QJsonArray{QJsonObject{{"sender", "小明"}, {"text", "在吗"}},
                                               QJsonObject{{"mine", true}, {"text", "在"}}}}};
};

TEST_F(BubblesTest, NoticeBubbleLooksFollowTheEntries) {
  struct Case {
    const char* name;
    std::vector<Notice> entries;
    QString cls, icon, iconCls;
    QString badge;  // empty: no badge
  } cases[] = {
      {"three entries, one high",
       {entry("a", "order", 1, 3), entry("b", "risk", 1, 2, "x", "high"), entry("c", "chat", 1, 1)},
       "bubble high",
       "🔔",
       "ico cat-order",
       "3"},
      {"one entry, count 1", {entry("a", "health")}, "bubble", "💚", "ico cat-health", ""},
      {"one entry, count 3", {entry("a", "chat", 3)}, "bubble", "💬", "ico cat-chat", "3"},
      {"unknown category", {entry("a", "weird")}, "bubble", "🔔", "ico cat-weird", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    views->showBubble(c.entries);
    EXPECT_TRUE(views->bubbleShown());
    EXPECT_EQ(views->bubbleClass(), c.cls);
    EXPECT_EQ(bubbleText("ico"), c.icon);
    EXPECT_EQ(bubblePart("ico")->property("class").toString(), c.iconCls);
    EXPECT_EQ(bubbleText("count"), c.badge);
    EXPECT_EQ(bubbleText("title"), notices::summary(c.entries).title);
    EXPECT_FALSE(views->smallBubbleShown());
  }
  // The pet reacts with the single entry's reaction, else a hop.
  Notice r = entry("r", "social");
  r.reaction = "happy";
  views->showBubble({r});
  EXPECT_EQ(s().mode, PetMode::react);
  EXPECT_EQ(s().play.key, "happy");
  views->showBubble({});
  EXPECT_EQ(bubbleText("title"), "text");  // an empty list changes nothing
}

TEST_F(BubblesTest, BubbleShrinksToTheDotAndTheDotOpensWhatIsPending) {
  struct Case {
    const char* name;
    std::vector<Notice> entries;
    bool chat;
  } cases[] = {
      {"several entries open the card",
       {entry("a", "order", 1, 2), entry("b", "chat", 1, 1)},
       false},
      {"one chat opens its chat", {entry("c", "chat", 2)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    views->hideCard();
    notices.clearLists();
    offer(c.entries);
    views->showBubble(c.entries);
    loop.advance(7999);  // full for eight seconds
    EXPECT_EQ(views->bubbleClass(), "bubble");
    loop.advance(1);
    EXPECT_EQ(views->bubbleClass(), "bubble mini");
    EXPECT_EQ(bubbleText("text"), "●");
    EXPECT_TRUE(views->smallBubbleShown());
    loop.advance(60000);
    EXPECT_TRUE(views->bubbleShown()) << "the dot stays";
    views->bubbleClicked();
    EXPECT_TRUE(views->cardShown());
    EXPECT_FALSE(views->bubbleShown());
    EXPECT_EQ(views->cardClass(), c.chat ? "pcard chat" : "pcard");
    EXPECT_EQ(views->chat().chatNotice().has_value(), c.chat);
  }
}

TEST_F(BubblesTest, HeldBadgeHintsAndAnUpdateOnShow) {
  test::ContentOf sign(*views, ViewKind::updateSign);
  test::ContentOf forced(*views, ViewKind::forcedUpdate);

  views->showHeldBadge();
  EXPECT_FALSE(views->bubbleShown()) << "nothing waiting";
  notices.accept({entry("a", "order", 3), entry("b", "chat", 0)}, true);  // held
  offer({entry("c", "risk", 2)});                                         // open
  forced.showCard();
  EXPECT_TRUE(views->updateShowing());
  views->showBubble({entry("c", "risk", 2)});
  EXPECT_FALSE(views->bubbleShown()) << "no notice bubble while a forced update waits";
  views->showHeldBadge();
  EXPECT_EQ(views->bubbleClass(), "bubble mini");
  EXPECT_EQ(bubbleText("text"), "6");
  EXPECT_EQ(bubbleText("ico"), "🔔");
  EXPECT_NE(s().mode, PetMode::react) << "the badge does not make the pet react";
  loop.advance(60000);
  EXPECT_TRUE(views->bubbleShown()) << "no timer";
  views->hideBubble();
  views->hideCard();
  EXPECT_EQ(forced.closes, 1) << "the card's content hears that it closed";
  sign.showBubble();
  views->showHeldBadge();
  EXPECT_EQ(views->bubbleContent(), &sign) << "the update sign stands instead";

  // A hint replaces the sign. A timed hint hides; an untimed one leaves the earlier timer
  // running.
  views->showHint("提示", 1800);
  EXPECT_FALSE(views->updateShowing()) << "the sign is no longer on show";
  loop.advance(1799);
  EXPECT_TRUE(views->smallBubbleShown());
  loop.advance(1);
  EXPECT_FALSE(views->bubbleShown());
  views->showHint("先", 1000);
  views->showHint("后");
  EXPECT_EQ(bubbleText("text"), "后");
  loop.advance(1000);
  EXPECT_FALSE(views->bubbleShown());
}

TEST_F(BubblesTest, BubbleClickRulesInTheirOrder) {
  test::ContentOf need(*views, ViewKind::need);
  test::ContentOf sign(*views, ViewKind::updateSign);
  struct Case {
    const char* name;
    test::ContentOf* other;  // another concern's bubble on show, which takes its own click
    bool bound;
    std::vector<Notice> pending;
    QString expect;         // other, update, bind, chat, card
    bool bindHint = false;  // the bind hint is the bubble clicked
  } cases[] = {
      {"another concern's bubble", &need, false, {}, "other"},
      {"update sign before binding", &sign, false, {}, "update"},
      {"unbound", nullptr, false, {entry("c", "chat")}, "bind"},
      {"unbound, the bind hint", nullptr, false, {}, "bind", true},
      {"one pending chat", nullptr, true, {entry("c", "chat")}, "chat"},
      {"one pending order", nullptr, true, {entry("o", "order")}, "card"},
      {"two chats", nullptr, true, {entry("c", "chat"), entry("d", "chat")}, "card"},
      // A bind hint left from before the binding: bound, so no bind window.
      {"bound, a stale bind hint", nullptr, true, {entry("o", "order")}, "card", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString got;
    pet->setBound(c.bound);
    notices.clearLists();
    offer(c.pending);
    views->hideCard();
    bridge.clear();
    const int before = c.other ? c.other->clicks : 0;
    if (c.other) {
      c.other->showBubble();
    } else if (c.bindHint) {
      views->showBindHint("我是临时来陪你的柴柴", "扫码绑定后，就换成你在奇沃米养的那只", "去绑定");
    } else {
      views->showHint("点我");
    }
    views->bubbleClicked();
    settleCalls();
    if (c.other && c.other->clicks == before + 1) got = c.other == &sign ? "update" : "other";
    if (!bridge.callsOf("open_window").empty()) got = "bind";
    if (views->cardShown()) got = views->chat().chatNotice() ? "chat" : "card";
    EXPECT_EQ(got, c.expect);
  }
}

// While a full-screen program has the foreground the pet hides at the screen edge: the bubble
// and the card go with it, and nothing shows there until it is back.
TEST_F(BubblesTest, HidingAtTheScreenEdgeTakesTheViewsAlong) {
  offer({entry("a", "order")});
  views->showNoticeCard();
  views->showHint("在这儿");
  ASSERT_TRUE(views->bubbleShown() && views->cardShown());
  ASSERT_TRUE(pet->hideAtEdge());
  EXPECT_FALSE(views->bubbleShown());
  EXPECT_FALSE(views->cardShown());
  EXPECT_TRUE(views->shownRects().empty());
  EXPECT_FALSE(s().viewSpan);
  views->showBubble({entry("a", "order")});
  views->showHeldBadge();
  views->showHint("提示");
  views->showNoticeCard();
  EXPECT_FALSE(views->bubbleShown() || views->cardShown()) << "nothing shows while hiding";
  pet->comeBack();
  views->showBubble({entry("a", "order")});
  EXPECT_TRUE(views->bubbleShown());
}

TEST_F(BubblesTest, BubbleKeepsItsTopOnScreen) {
  offer({entry("a", "order")});
  views->showBubble({entry("a", "order")});
  // The medium box is 112 high: the bubble wants its bottom 112 + 16 above the window's.
  const double want = 128;
  EXPECT_EQ(views->bubbleBottom(), want);
  const QRectF r = views->shownRects().at(0);
  EXPECT_NEAR(r.center().x(), 130, 1) << "centred on the window";
  // Perched close to the screen top: the bubble is pressed down over the head, never below 4.
  struct Case {
    double winY;
  } cases[] = {{-150}, {-250}, {-400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.winY);
    pet->moveWindow(800, c.winY, true);
    const double room =
        c.winY + 300 - 0 - views->bubbleView()->findChild<QWidget*>("bubble")->height() - 4;
    EXPECT_EQ(views->bubbleBottom(), std::max(4.0, std::min(want, room)));
    const QRectF now = views->shownRects().at(0);
    if (room >= 4) EXPECT_GE(c.winY + now.top(), -0.5) << "the top stays on screen";
  }
}

// At either end of its range the window reaches past the screen edge, and so would a bubble
// or card centred on it: the pet steps in until they fit, and walks no further out meanwhile.
TEST_F(BubblesTest, ViewsAtTheScreenEndsBringThePetIn) {
  pet->setActions(TEMPLATE_ACTIONS);
  Notice news = entry("a", "order");
  news.reaction = "happy";  // a reaction the look has, so that it ends
  const auto onScreen = [&] {
    const QRectF r = views->shownRects().back();
    return s().winX + r.left() >= 0 && s().winX + r.right() <= 1920;
  };
  const auto run = [&](int ticks, const std::function<bool()>& until) {
    for (int i = 0; i < ticks && !until(); ++i) {
      pet->tick(loop.nowMs());
      loop.advance(16);
    }
  };
  struct Case {
    const char* name;
    bool right, card, asleep;
  } cases[] = {{"card at the right end", true, true, false},
               {"bubble at the left end", false, false, false},
               {"card beside a sleeping pet", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    views->hideCard();
    views->hideBubble();
    placeOnFloor(c.right ? pet->maxX() : pet->minX());
    c.asleep ? pet->sleep() : pet->startIdle();
    offer({news});
    c.card ? views->showNoticeCard() : views->showBubble({news});
    EXPECT_FALSE(onScreen()) << "cut off where the pet stood";
    // A notice's reaction plays first, where it stands.
    bool walked = false;
    run(600, [&] {
      walked = walked || s().mode == PetMode::walk;
      return walked && s().mode != PetMode::walk;
    });
    EXPECT_TRUE(walked);
    EXPECT_TRUE(onScreen());
    EXPECT_EQ(s().mode, c.asleep ? PetMode::sleep : PetMode::idle);
  }
  // Walking out with the bubble showing: it turns where the bubble still fits, and once the
  // views are gone the whole range is its own again.
  views->hideCard();
  placeOnFloor(1600);
  pet->face(1);
  pet->startWalk();
  views->showBubble({news});
  bool cut = false;
  run(600, [&] {
    cut = cut || !onScreen();
    return s().mode != PetMode::walk;
  });
  EXPECT_FALSE(cut);
  EXPECT_LT(s().winX, pet->maxX() - 40);
  views->hideBubble();
  EXPECT_EQ(pet->walkRange(), std::pair(pet->minX(), pet->maxX()));
}

TEST_F(BubblesTest, CardRowsHeaderAndWebButtons) {
  const test::ScopedTz tz("Asia/Shanghai");
  PetRecord p;
  p.name = "阿柴";
  p.level = 7;
  pet->setPet(p);
  std::vector<Notice> list;
  for (int i = 0; i < 7; ++i)
    list.push_back(entry(QString("n%1").arg(i), "order", 1, 100 - i, QString("第%1条").arg(i)));
  list[0].web = QString::fromUtf8(build::kSiteOrigin) + "/item/1";
  list[1].web = "https://evil.example/item/1";
  list[2].web = QString::fromUtf8(build::kSiteOrigin);  // no trailing slash
  offer(list);
  views->showNoticeCard();
  const QStringList t = cardTexts();
  EXPECT_EQ(t.value(0), "阿柴 · Lv 7");
  EXPECT_TRUE(t.contains("第5条"));
  EXPECT_FALSE(t.contains("第6条")) << "at most six rows";
  EXPECT_EQ(t.count("网页"), 1);
  EXPECT_TRUE(t.contains("order类 · 08:01"));  // 00:01:40 UTC on 1 January 1970
  for (const char* b : {"✕", "在手机上打开", "全部已读", "勿扰 1 小时"})
    EXPECT_TRUE(t.contains(b)) << b;

  // The web button: success hides the card, failure hints.
  bridge.refuse("open_url", "只能打开 Kivomi 官网链接");
  click("网页");
  EXPECT_EQ(bridge.callsOf("open_url").at(0).args.value("url").toString(), list[0].web);
  EXPECT_TRUE(views->cardShown());
  EXPECT_EQ(bubbleText("text"), "打不开这个网页");
  bridge.answer("open_url", QJsonValue());
  click("网页");
  EXPECT_FALSE(views->cardShown());

  // Without entries: the pet's state, or the adoption hint.
  notices.clearLists();
  p.status_text = "想出去玩";
  p.state = {80, 60.4, 40, 20};
  pet->setPet(p);
  views->showNoticeCard();
  EXPECT_TRUE(cardTexts().contains(QString("饱食 80　心情 60　清洁 40　精力 20")));
  EXPECT_TRUE(cardTexts().contains("在手机上照顾"));
  EXPECT_FALSE(cardTexts().contains("全部已读"));
  pet->setPet(std::nullopt);
  views->showNoticeCard();
  EXPECT_EQ(cardTexts().mid(0, 2), QStringList({"桌面宠物", "✕"}));
  EXPECT_TRUE(cardTexts().contains("还没有电子宠物"));
  QSignalSpy quiet(views.get(), &PetViews::dndAsked);
  click("勿扰 1 小时");
  ASSERT_EQ(quiet.size(), 1);
  EXPECT_EQ(quiet.at(0).at(0).toDouble(), double(loop.wallMs() + 3600000));
  EXPECT_FALSE(views->cardShown());
}

TEST_F(BubblesTest, ReadAllClosesEntriesWhateverTheServiceSays) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    offer({entry("a", "order", 1, 2), entry("b", "risk", 1, 1)});
    if (!ok) fail("notice/ack", "网络不太好");
    views->showNoticeCard();
    click("全部已读");
    const auto acks = apiCalls("notice/ack");
    ASSERT_FALSE(acks.empty());
    EXPECT_EQ(body(acks.back()).value("action").toString(), "read");
    EXPECT_EQ(body(acks.back()).value("ids").toArray().size(), 4);
    EXPECT_EQ(notices.unread(), 0);
    EXPECT_FALSE(views->cardShown());
  }
}

TEST_F(BubblesTest, OpenOnPhoneFromARowOrTheButton) {
  struct Case {
    const char* name;
    bool ok;
    bool viaButton;
    QString header;
    qint64 hideAfter;
    int unreadAfter;
  } cases[] = {
      {"row, sent", true, false, "已发到你的手机 ✓", 1600, 1},
      {"button, sent", true, true, "已发到你的手机 ✓", 1600, 1},
      {"row, failed", false, false, "手机不在线", 2000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices.clearLists();
    answers.clear();
    bridge.clear();
    if (!c.ok) fail("openOnPhone", "手机不在线");
    offer({entry("a", "order", 1, 2), entry("b", "risk", 1, 1)});
    views->showNoticeCard();
    if (c.viaButton) {
      click("在手机上打开");
    } else {
      for (QWidget* w : views->cardView()->findChildren<QFrame*>())
        if (w->property("class") == "row") {
          QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
          QApplication::sendEvent(w, &press);
          break;
        }
      settleCalls();
    }
    ASSERT_EQ(apiCalls("openOnPhone").size(), 1u);
    EXPECT_EQ(body(apiCalls("openOnPhone")[0]).value("id").toString(), "a-b") << "the last id";
    EXPECT_EQ(cardTexts(), QStringList{c.header});
    EXPECT_EQ(notices.unread(), c.unreadAfter);
    loop.advance(c.hideAfter - 1);
    EXPECT_TRUE(views->cardShown());
    loop.advance(1);
    EXPECT_FALSE(views->cardShown());
  }
}

TEST_F(BubblesTest, CardStaysInTheWindowAndOnScreenOrThePetFalls) {
  std::vector<Notice> list;
  for (int i = 0; i < 6; ++i) list.push_back(entry(QString("n%1").arg(i), "order", 1, 10 - i));
  offer(list);
  views->showNoticeCard();
  QRectF r = views->shownRects().back();
  EXPECT_GE(r.top(), 4);
  EXPECT_LE(r.bottom(), 300 - 4 + 0.5);
  // Room enough on a lower perch: it stays, and the card's top is on screen.
  views->hideCard();
  standOn(8, 700, 600, 1200);
  ASSERT_TRUE(s().perch.isWindow());
  views->showNoticeCard();
  EXPECT_TRUE(s().perch.isWindow());
  r = views->shownRects().back();
  EXPECT_GE(s().winY + r.top(), 0);
  // A perch near the screen top with no room for the card: down to the floor, no climbing
  // for a minute, no hint.
  views->hideCard();
  standOn(7, 120, 600, 1200);
  ASSERT_TRUE(s().perch.isWindow());
  views->showNoticeCard();
  settle();
  EXPECT_FALSE(s().perch.isWindow());
  EXPECT_FALSE(views->bubbleShown()) << "falling without a word";
}

TEST_F(BubblesTest, ChatViewRendersEachAnswerAndIgnoresLateOnes) {
  // Closed before the answer: not rendered.
  serve("chat/recent", canReply);
  views->chat().show(chat);
  EXPECT_TRUE(cardTexts().contains("正在打开…"));
  views->hideCard();
  settleCalls();
  EXPECT_FALSE(views->cardShown());
  EXPECT_FALSE(views->chat().chatNotice());
  ASSERT_EQ(apiCalls("chat/recent").size(), 1u);
  EXPECT_TRUE(apiCalls("chat/recent").at(0).value("path").toString().endsWith("id=c1-b"));

  struct Case {
    const char* name;
    std::function<void(BubblesTest&)> setup;
    QStringList has, hasNot;
    bool field;
  } cases[] = {
      {"full with replies",
       [](BubblesTest& t) { t.serve("chat/recent", t.canReply); },
       {"小明", "在吗", "在", "好的", "马上回你", "晚点说", "👍", "发送", "在手机上打开"},
       {"正在打开…"},
       true},
      {"not full",
       [](BubblesTest& t) {
         t.serve("chat/recent", QJsonObject{{"full", false}});
       },
       {"在设置里把“提醒内容”改成“完整内容”，就能在电脑上看最近的消息。", "在手机上打开"},
       {"好的"},
       false},
      {"no messages, no replying",
       [](BubblesTest& t) {
         t.serve("chat/recent", QJsonObject{{"full", true}});
       },
       {"还没有可显示的消息",
        "想在这里直接回？在 App「桌面宠物」里点这台电脑，打开“在电脑上回复聊天”。"},
       {"发送"},
       false},
      {"failure",
       [](BubblesTest& t) { t.fail("chat/recent", "会话不存在"); },
       {"会话不存在", "在手机上打开"},
       {"正在打开…"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.clear();
    c.setup(*this);
    views->chat().show(chat);
    settleCalls();
    const QStringList t = cardTexts();
    for (const QString& h : c.has) EXPECT_TRUE(t.contains(h)) << h.toStdString();
    for (const QString& h : c.hasNot) EXPECT_FALSE(t.contains(h)) << h.toStdString();
    EXPECT_EQ(views->chat().replyField() != nullptr, c.field);
  }
  // The sender line is left out in a private chat (sender equals the title).
  answers.clear();
  chatWith(canReply);
  EXPECT_EQ(cardTexts().count("小明"), 1);
  EXPECT_EQ(views->chat().replyField()->maxLength(), 500);
  EXPECT_EQ(views->chat().replyField()->placeholderText(), "回复小明…");
}

TEST_F(BubblesTest, SendingARepliesAndExplainsFailures) {
  struct Case {
    const char* name;
    QString typed;
    std::function<void(BubblesTest&)> serve;
    int requests;
    QStringList has;
    bool closes;
  } cases[] = {
      {"blank only focuses", "   ", [](BubblesTest&) {}, 0, {}, false},
      {"sent",
       "好的呀",
       [](BubblesTest& t) {
         t.serve("chat/reply", QJsonObject{{"status", "sent"}});
       },
       1,
       {"已回复 ✓", "“好的呀” · 刚刚"},
       true},
      {"review, 31 units cut to 30",
       QString(30, 'a') + "b",
       [](BubblesTest& t) {
         t.serve("chat/reply", QJsonObject{{"status", "review"}, {"text", "审核中"}});
       },
       1,
       {"审核中", "“" + QString(30, 'a') + "…” · 刚刚"},
       true},
      {"refused",
       "hi",
       [](BubblesTest& t) {
         t.serve("chat/reply", QJsonObject{{"status", "blocked"}, {"text", "对方不接收"}});
       },
       1,
       {"对方不接收"},
       false},
      {"request failed",
       "hi",
       [](BubblesTest& t) { t.fail("chat/reply", "网络不太好"); },
       1,
       {"网络不太好"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices.clearLists();
    offer({chat});
    answers.clear();
    bridge.clear();
    chatWith(canReply);
    c.serve(*this);
    views->chat().replyField()->setText(c.typed);
    click("发送");
    EXPECT_EQ(apiCalls("chat/reply").size(), size_t(c.requests));
    if (c.requests == 0) {
      EXPECT_EQ(count("pet_focus"), 1u);
      continue;
    }
    EXPECT_EQ(body(apiCalls("chat/reply")[0]).value("text").toString(), c.typed.trimmed());
    EXPECT_FALSE(views->chat().sending());
    const QStringList t = cardTexts();
    for (const QString& h : c.has) EXPECT_TRUE(t.contains(h)) << h.toStdString();
    EXPECT_EQ(notices.unread(), c.closes ? 0 : 1);
    if (c.closes) {
      EXPECT_EQ(s().play.key, "happy");
      loop.advance(ChatCard::REPLIED_MS);
      EXPECT_FALSE(views->cardShown());
    } else {
      ASSERT_TRUE(views->chat().replyField());
      EXPECT_TRUE(views->chat().replyField()->isEnabled());
      EXPECT_EQ(views->chat().replyField()->text(), c.typed) << "the text stays";
      // A second failure replaces the one red note.
      click("发送");
      int notes = 0;
      for (auto* w : views->cardView()->findChildren<QLabel*>())
        notes += w->isVisibleTo(views->cardView()) &&
                 w->property("class").toString().contains("reply-error");
      EXPECT_EQ(notes, 1);
    }
  }
}

TEST_F(BubblesTest, EnterSendsUnlessAnInputMethodComposes) {
  serve("chat/reply", QJsonObject{{"status", "sent"}});
  chatWith(canReply);
  QLineEdit* field = views->chat().replyField();
  field->setText("你好");
  QInputMethodEvent compose("ni", {});
  QApplication::sendEvent(field, &compose);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(field, &enter);
  settleCalls();
  EXPECT_TRUE(apiCalls("chat/reply").empty());
  QInputMethodEvent commit;
  commit.setCommitString("呢");
  QApplication::sendEvent(field, &commit);
  QKeyEvent enter2(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  QApplication::sendEvent(field, &enter2);
  settleCalls();
  ASSERT_EQ(apiCalls("chat/reply").size(), 1u);
  EXPECT_EQ(body(apiCalls("chat/reply")[0]).value("text").toString(), "你好呢");
  EXPECT_GT(prefs.millis(Pref::TouchedAt), 0);
}

TEST_F(BubblesTest, QuickPhrasesAndPhoneFromTheChat) {
  chatWith(canReply);
  click("马上回你");
  EXPECT_EQ(views->chat().replyField()->text(), "马上回你");
  EXPECT_EQ(count("pet_focus"), 1u);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(views->chat().replyField(), &press);
  EXPECT_EQ(count("pet_focus"), 2u) << "a press on the field asks for focus";

  offer({chat});
  fail("openOnPhone", "手机不在线");
  click("在手机上打开");
  EXPECT_TRUE(cardTexts().contains("手机不在线"));
  EXPECT_EQ(notices.unread(), 1);
  answers.erase("openOnPhone");
  click("在手机上打开");
  EXPECT_EQ(cardTexts(), QStringList{"已发到你的手机 ✓"});
  EXPECT_EQ(notices.unread(), 0);
  loop.advance(ChatCard::SENT_MS);
  EXPECT_FALSE(views->cardShown());
  EXPECT_FALSE(views->chat().chatNotice());
}

// Symbol emoji that text fonts also carry in black and white (❤️, ✨, ☀️) are drawn in the
// colour font in the reply field too, as they are in the bubble and the card.
TEST_F(BubblesTest, ReplyFieldDrawsSymbolEmojiInColour) {
  window.show();
  chatWith(canReply);
  QLineEdit* field = views->chat().replyField();
  ASSERT_TRUE(field);
  const auto colourful = [&] {
    QCoreApplication::processEvents();
    const QImage img = field->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += QColor(img.pixel(x, y)).hsvSaturation() > 120;
    return n;
  };
  for (const QString& text : {QString::fromUtf8("好❤️"), QString::fromUtf8("✨ ok"),
                              QString::fromUtf8("☀️ 晴")}) {
    SCOPED_TRACE(text.toStdString());
    field->setText(text);
    EXPECT_GT(colourful(), 20);
  }
  // Typed one after the other, as a person does: the new emoji is coloured at once.
  field->clear();
  QTest::keyClicks(field, "hi");
  field->insert(QString::fromUtf8("❤️"));
  EXPECT_GT(colourful(), 20);
  field->setText("plain");
  EXPECT_EQ(colourful(), 0);
}

TEST_F(BubblesTest, RectanglesFollowWhatIsShown) {
  pointer->reportHits();
  const auto before = bridge.callsOf("pet_hit_rects").size();
  offer({entry("a", "order")});
  views->showBubble({entry("a", "order")});
  ASSERT_EQ(views->shownRects().size(), 1u);
  pointer->reportHits();
  auto sent = bridge.callsOf("pet_hit_rects");
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.back().args.value("rects").toArray().size(), 2) << "pet, bubble";
  pointer->reportHits();
  EXPECT_EQ(bridge.callsOf("pet_hit_rects").size(), before + 1) << "unchanged: nothing sent";
  views->showNoticeCard();
  const auto rects = views->shownRects();
  ASSERT_EQ(rects.size(), 1u) << "the card replaced the bubble";
  EXPECT_EQ(rects[0], QRectF(views->cardView()->geometry()));
  views->hideCard();
  EXPECT_TRUE(views->shownRects().empty());
  // A tap toggles the card.
  views->tapped();
  EXPECT_TRUE(views->cardShown());
  views->tapped();
  EXPECT_FALSE(views->cardShown());
}

// Counts paint events of a widget and its children.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget* root) {
    root->installEventFilter(this);
    for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
  }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    paints += e->type() == QEvent::Paint;
    return false;
  }
};

TEST_F(BubblesTest, UnchangedBubbleAndCardDoNotRepaint) {
  window.show();
  offer({entry("a", "order"), entry("b", "chat")});
  // A resting pet whose every frame differs a little, as a breathing one does.
  QImage img(24 * 64, 56, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::red);
  for (int f = 0; f < 24; ++f) img.setPixel(f * 64 + 30, 30, qRgb(f * 10, 0, 0));
  pet->setSheet(sprite::sheetFrom(img, sprite::SheetPlan{"", 24, 1, 24}));
  pet->startIdle();
  QImage hat(16, 16, QImage::Format_ARGB32);
  hat.fill(Qt::yellow);
  for (auto [card, outfit] :
       {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(card ? "card" : "bubble");
    SCOPED_TRACE(outfit ? "wearing a hat" : "no outfit");
    // An outfit makes every frame of the pet repaint its layers too, never the views beside.
    if (outfit) pet->setOutfits({{"head", {"hat"}}}, {{"hat", hat}});
    if (card) {
      views->showNoticeCard();
    } else {
      views->showHint("在这儿");
    }
    pet->tick(loop.nowMs());
    for (int i = 0; i < 20; ++i) {
      loop.advance(16);
      QCoreApplication::processEvents();
    }
    PaintCounter counter(card ? static_cast<QWidget*>(views->cardView()) : views->bubbleView());
    const qint64 petPaints = pet->repaints();
    for (int i = 0; i < 200; ++i) {
      loop.advance(16);
      pointer->reportHits();
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0);
    EXPECT_GT(pet->repaints(), petPaints) << "the pet itself kept breathing";
  }
}

TEST_F(BubblesTest, ServiceTextsStayPlainAndInside) {
  const QString cases[] = {
      "<b>粗</b> & <img src=x> \"引号\"",
      QString("a\nb\tc") + QChar(0x07) + QChar(0x2028) + "d",
      QString(10000, QChar(0x6c49)),
      QString::fromUtf8("👨‍👩‍👧‍👦🏳️‍🌈👍🏽") + QString(399, 'x') +
          QString::fromUtf8("👨‍👩‍👧"),
      QString::fromUtf8("مرحبا بالعالم שלום עולם"),
  };
  window.show();  // children are laid out only in a shown window
  for (const QString& text : cases) {
    SCOPED_TRACE(text.left(20).toStdString());
    Notice n = entry("a", "order", 1, 1, text);
    n.category_name = text;
    offer({n});
    views->showBubble({n});
    const QString shown = bubbleText("title");
    EXPECT_FALSE(shown.contains('\n'));
    EXPECT_LE(shown.size(), 401);
    EXPECT_FALSE(shown.back().isHighSurrogate());
    EXPECT_LE(views->shownRects().at(0).width(), BubbleView::MAX_W + 16);
    views->showNoticeCard();
    EXPECT_EQ(views->cardView()->width(), PetViews::CARD_W);
    QCoreApplication::processEvents();
    for (QWidget* w : views->cardView()->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(views->cardView())) continue;
      const QRect g(w->mapTo(views->cardView(), QPoint()), w->size());
      EXPECT_TRUE(views->cardView()->rect().contains(g)) << w->metaObject()->className();
    }
    notices.clearLists();
    // The same text as the chat's title, a sender and both sides' messages.
    chatWith(QJsonObject{{"title", text},
                         {"full", true},
                         {"can_reply", true},
                         {"messages", QJsonArray{QJsonObject{{"sender", text}, {"text", text}},
                                                 QJsonObject{{"mine", true}, {"text", text}}}}});
    ASSERT_TRUE(views->cardShown());
    EXPECT_EQ(views->cardView()->width(), PetViews::WIDE_CARD_W);
    QCoreApplication::processEvents();
    for (QWidget* w : views->cardView()->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(views->cardView()) || w->objectName() == "qt_scrollarea_viewport")
        continue;
      // Labels that could read markup hold only our own texts.
      if (auto* l = qobject_cast<QLabel*>(w); l && l->textFormat() != Qt::PlainText)
        EXPECT_FALSE(l->text().contains(text.left(4))) << l->text().toStdString();
      bool inList = false;  // the message list scrolls inside its own clip
      for (QWidget* a = w; a && a != views->cardView(); a = a->parentWidget())
        inList = inList || a->objectName() == "msgList";
      if (inList) {
        EXPECT_LE(w->width(), PetViews::WIDE_CARD_W) << w->metaObject()->className();
        continue;
      }
      const QRect g(w->mapTo(views->cardView(), QPoint()), w->size());
      EXPECT_TRUE(views->cardView()->rect().contains(g)) << w->metaObject()->className();
    }
    views->hideCard();
  }
}

// The clock of a card row: the local hours and minutes, two digits each.
TEST_F(BubblesTest, ClockTextIsTheLocalHourAndMinute) {
  const struct {
    const char* zone;
    double seconds;
    const char* text;
  } cases[] = {
      {"Asia/Shanghai", 1790039100, "09:05"},    // 2026-09-22 01:05 UTC
      {"Asia/Shanghai", 1790039159.9, "09:05"},  // seconds are dropped, not rounded
      {"Asia/Shanghai", 1790006400, "00:00"},
      {"America/New_York", 1790039100, "21:05"},
      {"UTC", 1790039100, "01:05"},
      {"Asia/Kolkata", 1790006400, "21:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    const test::ScopedTz tz(c.zone);
    EXPECT_EQ(NoticeCard::timeText(c.seconds), QString::fromLatin1(c.text)) << qint64(c.seconds);
  }
}

// Each content sits at its own height over the pet, measured on the widgets. The height is
// counted from the window's bottom (the box height plus 16, or plus 10 for the badge), and
// the box itself stands 4 px above that bottom.
TEST_F(BubblesTest, BubblesSitTheirDistanceAboveThePetBox) {
  notices.accept({entry("h", "order")}, true);  // something for the badge to count
  const struct {
    const char* name;
    const char* size;
    std::function<void(BubblesTest&)> show;
    int boxTop, bubbleBottom;  // window pixels
  } cases[] = {
      {"notice", "medium", [](BubblesTest& t) { t.views->showBubble({entry("a", "order")}); }, 184,
       300 - 112 - 16},
      {"hint", "medium", [](BubblesTest& t) { t.views->showHint("在这儿"); }, 184, 300 - 112 - 16},
      {"bind hint", "medium",
       [](BubblesTest& t) { t.views->showBindHint("标题", "说明", "去绑定"); }, 184,
       300 - 112 - 16},
      {"held badge", "medium", [](BubblesTest& t) { t.views->showHeldBadge(); }, 184,
       300 - 112 - 10},
      {"notice, small pet", "small",
       [](BubblesTest& t) { t.views->showBubble({entry("a", "order")}); }, 212, 300 - 84 - 16},
      {"notice, large pet", "large",
       [](BubblesTest& t) { t.views->showBubble({entry("a", "order")}); }, 156, 300 - 140 - 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefs.set(Pref::Size, c.size);
    views->hideBubble();
    c.show(*this);
    loop.flush();
    ASSERT_TRUE(views->bubbleShown());
    EXPECT_EQ(pet->boxY(), c.boxTop);
    const QWidget* frame = bubblePart("bubble");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->mapTo(&window, QPoint(0, frame->height())).y(), c.bubbleBottom);
    EXPECT_EQ(views->shownRects().at(0).top(), double(frame->mapTo(&window, QPoint()).y()))
        << "the clickable rectangle is the bubble's";
  }
}

// The card and the dot show what waits: open and held entries together, newest first.
TEST_F(BubblesTest, PendingEntriesAreOpenAndHeldTogetherNewestFirst) {
  notices.accept(
      {entry("o1", "order", 1, 300, "开着三百"), entry("o2", "order", 1, 100, "开着一百")}, false);
  notices.accept(
      {entry("h1", "order", 1, 200, "等着两百"), entry("h2", "order", 1, 400, "等着四百"),
       entry("h3", "order", 1, 300, "等着三百")},
      true);
  ASSERT_EQ(notices.queue().held.size(), 3u);
  views->showNoticeCard();  // as the tray's "notices" opens it
  QStringList rows;
  for (const QString& t : cardTexts())
    if (t.startsWith("开着") || t.startsWith("等着")) rows << t;
  // Equal times keep the open entry first.
  EXPECT_EQ(rows, QStringList({"等着四百", "开着三百", "等着三百", "等着两百", "开着一百"}));

  // A single held chat is the one pending entry: the dot opens its chat.
  views->hideCard();
  notices.clearLists();
  notices.accept({entry("c", "chat", 2, 500, "小红")}, true);
  views->showHeldBadge();
  views->bubbleClicked();
  settleCalls();
  ASSERT_TRUE(views->chat().chatNotice());
  EXPECT_EQ(views->chat().chatNotice()->id, "c");
  EXPECT_EQ(views->cardClass(), "pcard chat");
}

}  // namespace
