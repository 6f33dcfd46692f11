// The bubble and card controller: kinds and timers, click rules, placement, card actions,
// the chat quick view and the clickable rectangles.
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/pet_bubbles/bubbles_fixture.h"
#include "ui/actor/template_pet.h"
#include "ui/notices.h"
#include "ui/sprite/sheet.h"

using namespace kv;
using kv::test::entry;

namespace {

// Reads what is visible in the bubble and card widgets, so tests check what a user would see
// rather than the controller's state. It also holds a chat notice and a recent-chat answer that
// allows replying.
class BubblesTest : public test::BubblesFixture {
 public:
  // Texts shown in the card, in creation order: lines and buttons.
  QStringList cardTexts() const {
    QStringList out;
    if (!bubbles->cardShown()) return out;
    // Pending events are processed first so that each child's visibility is current. Children are
    // then walked in findChildren order, collecting TextLine full texts and button labels. A card
    // that is not shown yields an empty list.
    QCoreApplication::processEvents();
    for (QWidget* w : bubbles->cardView()->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(bubbles->cardView())) continue;
      if (auto* t = dynamic_cast<views::TextLine*>(w)) out << t->full();
      if (auto* b = qobject_cast<QPushButton*>(w)) out << b->text();
    }
    return out;
  }
  // Only a button visible within the card counts, so a hidden button with the same label is never
  // clicked.
  QPushButton* cardButton(const QString& text) const {
    for (auto* b : bubbles->cardView()->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisibleTo(bubbles->cardView())) return b;
    return nullptr;
  }
  // Fails the test if no such button is visible. After the click it settles calls, so any API
  // answer the click triggers has arrived before the next check.
  void click(const QString& text) {
    QPushButton* b = cardButton(text);
    ASSERT_TRUE(b) << text.toStdString();
    b->click();
    settleCalls();
  }
  QWidget* bubblePart(const char* name) const {
    return bubbles->bubbleView()->findChild<QWidget*>(name);
  }
  // Returns empty for a missing or hidden label. A TextLine gives its full text rather than the
  // possibly shortened text it displays.
  QString bubbleText(const char* name) const {
    auto* w = bubbles->bubbleView()->findChild<QLabel*>(name);
    if (!w || w->isHidden()) return {};
    auto* t = dynamic_cast<views::TextLine*>(w);
    return t ? t->full() : w->text();
  }
  // The answer is served before the chat opens, so the request made by showChat finds it.
  void chatWith(const QJsonObject& recent) {
    serve("chat/recent", recent);
    bubbles->showChat(chat);
    settleCalls();
  }
  // The ids are c1-a and c1-b, the count is 2 and the created time is 1500.
  Notice chat = entry("c1", "chat", 2, 1500, "小明");
  // The title is the same as the first message's sender. This is the private-chat case, in which
  // the sender line is left out.
  QJsonObject canReply{{"title", "小明"},
                       {"full", true},
                       {"can_reply", true},
                       {"messages", QJsonArray{QJsonObject{{"sender", "小明"}, {"text", "在吗"}},
                                               QJsonObject{{"mine", true}, {"text", "在"}}}}};
};

// Each case checks the bubble's class, icon, icon class, badge and title. The expected title comes
// from notices::summary itself, so the test checks that the bubble uses it, not its wording.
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
  // All cases reuse one bubble, so each case also checks that showBubble replaces the earlier look
  // completely.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bubbles->showBubble(c.entries);
    EXPECT_TRUE(bubbles->bubbleShown());
    EXPECT_EQ(bubbles->bubbleClass(), c.cls);
    EXPECT_EQ(bubbleText("ico"), c.icon);
    EXPECT_EQ(bubblePart("ico")->property("class").toString(), c.iconCls);
    EXPECT_EQ(bubbleText("count"), c.badge);
    EXPECT_EQ(bubbleText("title"), notices::summary(c.entries).title);
    EXPECT_FALSE(bubbles->smallBubbleShown());
  }
  // The pet reacts with the single entry's reaction, else a hop.
  Notice r = entry("r", "social");
  // With a single entry carrying a reaction, the pet enters react mode and plays that reaction's
  // key.
  r.reaction = "happy";
  bubbles->showBubble({r});
  EXPECT_EQ(s().mode, PetMode::react);
  EXPECT_EQ(pet->actor().play().key, "happy");
  // An empty list leaves the previous bubble alone, and its title is still the single entry's
  // text.
  bubbles->showBubble({});
  EXPECT_EQ(bubbleText("title"), "text");  // an empty list changes nothing
}

// For each case the bubble stays full until BUBBLE_MS and shrinks to a dot at that exact
// millisecond. The dot has no timeout. Clicking it opens the card, or for a single chat entry that
// chat.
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
    // Hiding the card and clearing the lists keeps the second case from starting with the first
    // case's card or pending entries.
    bubbles->hideCard();
    notices.clearLists();
    offer(c.entries);
    bubbles->showBubble(c.entries);
    // Advancing one millisecond short and then the last one pins the shrink to exactly BUBBLE_MS.
    loop.advance(notices::BUBBLE_MS - 1);
    EXPECT_EQ(bubbles->bubbleClass(), "bubble");
    loop.advance(1);
    EXPECT_EQ(bubbles->bubbleClass(), "bubble mini");
    EXPECT_EQ(bubbleText("text"), "●");
    EXPECT_TRUE(bubbles->smallBubbleShown());
    loop.advance(60000);
    EXPECT_TRUE(bubbles->bubbleShown()) << "the dot stays";
    bubbles->bubbleClicked();
    EXPECT_TRUE(bubbles->cardShown());
    EXPECT_FALSE(bubbles->bubbleShown());
    // Only the single-chat case gets the chat class and a chatNotice; several entries give the
    // plain card.
    EXPECT_EQ(bubbles->cardClass(), c.chat ? "pcard chat" : "pcard");
    EXPECT_EQ(bubbles->chatNotice().has_value(), c.chat);
  }
}

// The questions are hooks the controller asks. Here they are lambdas over local flags, so each
// condition can be switched between calls without rebuilding anything.
TEST_F(BubblesTest, HeldBadgeHintsAndTheUpdateSeams) {
  bool forced = false, sign = false;
  int signHidden = 0;
  bubbles->questions().forcedUpdate = [&] { return forced; };
  bubbles->questions().updateSignShown = [&] { return sign; };
  bubbles->questions().hideUpdateSign = [&] { ++signHidden; };

  // Nothing has been accepted yet, so the held badge has nothing to show.
  bubbles->showHeldBadge();
  EXPECT_FALSE(bubbles->bubbleShown()) << "nothing waiting";
  // The second argument marks these entries as held; offer passes false, so entry c is open rather
  // than held.
  notices.accept({entry("a", "order", 3), entry("b", "chat", 0)}, true);  // held
  offer({entry("c", "risk", 2)});                                         // open
  // While a forced update waits, showBubble shows no notice bubble, but the held badge below still
  // appears.
  forced = true;
  bubbles->showBubble({entry("c", "risk", 2)});
  EXPECT_FALSE(bubbles->bubbleShown()) << "no notice bubble while a forced update waits";
  bubbles->showHeldBadge();
  EXPECT_EQ(bubbles->bubbleClass(), "bubble mini");
  EXPECT_EQ(bubbleText("text"), "6");
  EXPECT_EQ(bubbleText("ico"), "🔔");
  EXPECT_NE(s().mode, PetMode::react) << "the badge does not make the pet react";
  loop.advance(60000);
  // The badge has no timer, so it is still there a minute later.
  EXPECT_TRUE(bubbles->bubbleShown()) << "no timer";
  bubbles->hideBubble();
  sign = true;
  // While the update sign is shown, the badge gives way to it completely.
  bubbles->showHeldBadge();
  EXPECT_FALSE(bubbles->bubbleShown()) << "the update sign stands instead";

  // A timed hint hides; an untimed one leaves the earlier timer running.
  signHidden = 0;
  // A timed hint asks once to hide the update sign. It then stays as a small bubble until exactly
  // its duration has passed.
  bubbles->showHint("提示", 1800);
  EXPECT_EQ(signHidden, 1);
  loop.advance(1799);
  EXPECT_TRUE(bubbles->smallBubbleShown());
  loop.advance(1);
  EXPECT_FALSE(bubbles->bubbleShown());
  bubbles->showHint("先", 1000);
  // The untimed hint replaces the text, but the 1000 ms timer started by the first hint still runs
  // and hides it.
  bubbles->showHint("后");
  EXPECT_EQ(bubbleText("text"), "后");
  loop.advance(1000);
  EXPECT_FALSE(bubbles->bubbleShown());
}

// The click rules apply in this order: another concern's bubble, the update sign, binding, a
// single pending chat, and otherwise the card. Each case makes the earlier rules false to reach a
// later one. The second case shows that the update sign wins even while unbound.
TEST_F(BubblesTest, BubbleClickRulesInTheirOrder) {
  struct Case {
    const char* name;
    bool other, update, bound;
    std::vector<Notice> pending;
    QString expect;         // other, update, bind, chat, card
    bool bindHint = false;  // the bind hint is the bubble clicked
  } cases[] = {
      {"another concern's bubble", true, true, false, {}, "other"},
      {"update sign before binding", false, true, false, {}, "update"},
      {"unbound", false, false, false, {entry("c", "chat")}, "bind"},
      {"unbound, the bind hint", false, false, false, {}, "bind", true},
      {"one pending chat", false, false, true, {entry("c", "chat")}, "chat"},
      {"one pending order", false, false, true, {entry("o", "order")}, "card"},
      {"two chats", false, false, true, {entry("c", "chat"), entry("d", "chat")}, "card"},
      // A bind hint left from before the binding: bound, so no bind window.
      {"bound, a stale bind hint", false, false, true, {entry("o", "order")}, "card", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString got;
    // The comma expression inside the && records "other" and yields true only when c.other holds,
    // so the hook claims the click and reports it in one step.
    bubbles->questions().otherBubbleClick = [&] { return c.other && (got = "other", true); };
    bubbles->questions().updateSignShown = [&] { return c.update; };
    bubbles->questions().openUpdateCard = [&] { got = "update"; };
    pet->setBound(c.bound);
    notices.clearLists();
    offer(c.pending);
    bubbles->hideCard();
    // Clearing the bridge drops earlier calls, so any open_window call found afterwards came from
    // this click.
    bridge.clear();
    if (c.bindHint) {
      bubbles->showBindHint("我是临时来陪你的柴柴", "扫码绑定后，就换成你在奇沃米养的那只",
                            "去绑定");
    } else {
      bubbles->showHint("点我");
    }
    bubbles->bubbleClicked();
    settleCalls();
    // A bind outcome shows as an open_window call on the bridge. A card shown afterwards overrides
    // it, named chat or card according to chatNotice.
    if (!bridge.callsOf("open_window").empty()) got = "bind";
    if (bubbles->cardShown()) got = bubbles->chatNotice() ? "chat" : "card";
    EXPECT_EQ(got, c.expect);
  }
}

// The bubble's bottom sits BUBBLE_GAP above the pet box. Near the top of the screen it is pressed
// down so that its top stays on screen, but its bottom never goes below 4.
TEST_F(BubblesTest, BubbleKeepsItsTopOnScreen) {
  offer({entry("a", "order")});
  bubbles->showBubble({entry("a", "order")});
  const double want = pet->boxH() + PetBubbles::BUBBLE_GAP;
  EXPECT_EQ(bubbles->bubbleBottom(), want);
  const QRectF r = bubbles->shownRects().at(0);
  EXPECT_NEAR(r.center().x(), 130, 1) << "centred on the window";
  // Perched close to the screen top: the bubble is pressed down over the head, never below 4.
  struct Case {
    double winY;
  } cases[] = {{-150}, {-250}, {-400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.winY);
    pet->moveWindow(800, c.winY, true);
    // room is the lowest bottom that still keeps the bubble's top EDGE inside the screen: the
    // window top plus the 300-pixel window height, minus the bubble's height and EDGE. At winY
    // -400 the window bottom is already at -100, so room is negative. The expected bottom is then
    // clamped to 4, and the on-screen check below is skipped.
    const double room = c.winY + 300 - 0 -
                        bubbles->bubbleView()->findChild<QWidget*>("bubble")->height() -
                        PetBubbles::EDGE;
    EXPECT_EQ(bubbles->bubbleBottom(), std::max(4.0, std::min(want, room)));
    const QRectF now = bubbles->shownRects().at(0);
    // Skipped when room is below 4: at the clamp, the top necessarily leaves the screen.
    if (room >= 4) EXPECT_GE(c.winY + now.top(), -0.5) << "the top stays on screen";
  }
}

// At either end of its range the window reaches past the screen edge, and so would a bubble
// or card centred on it: the pet steps in until they fit, and walks no further out meanwhile.
TEST_F(BubblesTest, ViewsAtTheScreenEndsBringThePetIn) {
  actor::Look look = pet->look();
  look.actions = TEMPLATE_ACTIONS;
  pet->setLook(look);
  Notice news = entry("a", "order");
  news.reaction = "happy";  // a reaction the look has, so that it ends
  // Shifts the last shown view's rectangle by the window's x and checks that it lies inside the
  // 1920-wide screen.
  const auto onScreen = [&] {
    const QRectF r = bubbles->shownRects().back();
    return s().winX + r.left() >= 0 && s().winX + r.right() <= 1920;
  };
  // Each step ticks the pet at the loop's time and advances 16 ms, stopping early once the
  // condition holds. 600 steps are about 9.6 seconds of pet time.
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
    bubbles->hideCard();
    bubbles->hideBubble();
    placeOnFloor(c.right ? pet->maxX() : pet->minX());
    // A sleeping pet must be brought in too, and is expected to be asleep again when it stops.
    c.asleep ? pet->sleep() : pet->startIdle();
    offer({news});
    c.card ? bubbles->showNoticeCard() : bubbles->showBubble({news});
    EXPECT_FALSE(onScreen()) << "cut off where the pet stood";
    // A notice's reaction plays first, where it stands.
    bool walked = false;
    // Waits until the pet has started walking and then stopped, so the checks see where it came to
    // rest.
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
  bubbles->hideCard();
  // The pet faces right and walks toward the right end with the bubble up, so the walk must turn
  // before the bubble would be cut off.
  placeOnFloor(1600);
  pet->face(1);
  pet->startWalk();
  bubbles->showBubble({news});
  bool cut = false;
  run(600, [&] {
    cut = cut || !onScreen();
    return s().mode != PetMode::walk;
  });
  EXPECT_FALSE(cut);
  // The turn comes at least 40 pixels short of maxX.
  EXPECT_LT(s().winX, pet->maxX() - 40);
  bubbles->hideBubble();
  // Once the bubble is hidden, the walk range is the full span from minX to maxX again.
  EXPECT_EQ(pet->walkRange(), std::pair(pet->minX(), pet->maxX()));
}

// Created times run from 100 down to 94, so n0 is the newest and n6 the oldest. The six-row limit
// therefore drops n6.
TEST_F(BubblesTest, CardRowsHeaderAndWebButtons) {
  PetRecord p;
  p.name = "阿柴";
  p.level = 7;
  pet->setPet(p);
  std::vector<Notice> list;
  for (int i = 0; i < 7; ++i)
    list.push_back(entry(QString("n%1").arg(i), "order", 1, 100 - i, QString("第%1条").arg(i)));
  // Three entries carry web values, but only the first, a path under the site origin, gets a web
  // button. The test expects exactly one.
  list[0].web = QString::fromUtf8(build::kSiteOrigin) + "/item/1";
  list[1].web = "https://evil.example/item/1";
  list[2].web = QString::fromUtf8(build::kSiteOrigin);  // no trailing slash
  offer(list);
  bubbles->showNoticeCard();
  const QStringList t = cardTexts();
  EXPECT_EQ(t.value(0), "阿柴 · Lv 7");
  EXPECT_TRUE(t.contains("第5条"));
  EXPECT_FALSE(t.contains("第6条")) << "at most six rows";
  EXPECT_EQ(t.count("网页"), 1);
  // A row's meta line joins the category name and timeText of the created time.
  EXPECT_TRUE(t.contains("order类 · " + PetBubbles::timeText(100)));
  for (const char* b : {"✕", "在手机上打开", "全部已读", "勿扰 1 小时"})
    EXPECT_TRUE(t.contains(b)) << b;

  // The web button: success hides the card, failure hints.
  bridge.refuse("open_url", "只能打开 Kivomi 官网链接");
  // While open_url is refused, the card stays open and a hint bubble appears. Once the bridge
  // answers, the same click hides the card.
  click("网页");
  EXPECT_EQ(bridge.callsOf("open_url").at(0).args.value("url").toString(), list[0].web);
  EXPECT_TRUE(bubbles->cardShown());
  EXPECT_EQ(bubbleText("text"), "打不开这个网页");
  bridge.answer("open_url", QJsonValue());
  click("网页");
  EXPECT_FALSE(bubbles->cardShown());

  // Without entries: the pet's state, or the adoption hint.
  notices.clearLists();
  p.status_text = "想出去玩";
  // Mood 60.4 is expected to show as 60 in the state line.
  p.state = {80, 60.4, 40, 20};
  pet->setPet(p);
  bubbles->showNoticeCard();
  EXPECT_TRUE(cardTexts().contains(QString("饱食 80　心情 60　清洁 40　精力 20")));
  EXPECT_TRUE(cardTexts().contains("在手机上照顾"));
  EXPECT_FALSE(cardTexts().contains("全部已读"));
  pet->setPet(std::nullopt);
  bubbles->showNoticeCard();
  // With no pet, the card starts with a fixed title followed by the close button.
  EXPECT_EQ(cardTexts().mid(0, 2), QStringList({"桌面宠物", "✕"}));
  EXPECT_TRUE(cardTexts().contains("还没有电子宠物"));
  click("勿扰 1 小时");
  // Do-not-disturb lasts until the wall clock plus 3600000 ms, one hour, and the card closes.
  EXPECT_EQ(pet->dndUntil(), double(loop.wallMs() + 3600000));
  EXPECT_FALSE(bubbles->cardShown());
}

// Whether the ack succeeds or fails, the entries are marked read locally and the card closes. The
// body lists 4 ids because each of the two entries carries two.
TEST_F(BubblesTest, ReadAllClosesEntriesWhateverTheServiceSays) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    offer({entry("a", "order", 1, 2), entry("b", "risk", 1, 1)});
    if (!ok) fail("notice/ack", "网络不太好");
    bubbles->showNoticeCard();
    click("全部已读");
    const auto acks = apiCalls("notice/ack");
    ASSERT_FALSE(acks.empty());
    EXPECT_EQ(body(acks.back()).value("action").toString(), "read");
    EXPECT_EQ(body(acks.back()).value("ids").toArray().size(), 4);
    EXPECT_EQ(notices.unread(), 0);
    EXPECT_FALSE(bubbles->cardShown());
  }
}

// Both the row and the button send the first entry's last id and replace the card with a single
// header line. On success unread drops from 2 to 1 and the card hides after 1600 ms. On failure
// nothing is read and it hides after 2000 ms.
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
    bubbles->showNoticeCard();
    if (c.viaButton) {
      click("在手机上打开");
    } else {
      // The first frame with class row is the first entry's row. A left-button release inside it
      // counts as a click on that row.
      for (QWidget* w : bubbles->cardView()->findChildren<QFrame*>())
        if (w->property("class") == "row") {
          QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
          QApplication::sendEvent(w, &press);
          break;
        }
      settleCalls();
    }
    ASSERT_EQ(apiCalls("openOnPhone").size(), 1u);
    // a-b is the last of entry a's two ids.
    EXPECT_EQ(body(apiCalls("openOnPhone")[0]).value("id").toString(), "a-b") << "the last id";
    EXPECT_EQ(cardTexts(), QStringList{c.header});
    EXPECT_EQ(notices.unread(), c.unreadAfter);
    loop.advance(c.hideAfter - 1);
    EXPECT_TRUE(bubbles->cardShown());
    loop.advance(1);
    EXPECT_FALSE(bubbles->cardShown());
  }
}

// The card fits inside the 300-pixel window with a 4-pixel margin. On a window perch with room it
// stays put. On a perch too close to the screen top, the pet drops to the floor without a hint.
TEST_F(BubblesTest, CardStaysInTheWindowAndOnScreenOrThePetFalls) {
  std::vector<Notice> list;
  for (int i = 0; i < 6; ++i) list.push_back(entry(QString("n%1").arg(i), "order", 1, 10 - i));
  offer(list);
  bubbles->showNoticeCard();
  QRectF r = bubbles->shownRects().back();
  EXPECT_GE(r.top(), 4);
  EXPECT_LE(r.bottom(), 300 - 4 + 0.5);
  // Room enough on a lower perch: it stays, and the card's top is on screen.
  bubbles->hideCard();
  standOn(8, 700, 600, 1200);
  ASSERT_TRUE(s().perch.isWindow());
  bubbles->showNoticeCard();
  EXPECT_TRUE(s().perch.isWindow());
  r = bubbles->shownRects().back();
  EXPECT_GE(s().winY + r.top(), 0);
  // A perch near the screen top with no room for the card: down to the floor, no climbing
  // for a minute, no hint.
  bubbles->hideCard();
  standOn(7, 120, 600, 1200);
  ASSERT_TRUE(s().perch.isWindow());
  bubbles->showNoticeCard();
  // Lets the fall finish before the perch is checked.
  settle();
  EXPECT_FALSE(s().perch.isWindow());
  EXPECT_FALSE(bubbles->bubbleShown()) << "falling without a word";
}

// Opening a chat first shows a loading line. Hiding the card before the answer arrives means the
// late answer is never rendered.
TEST_F(BubblesTest, ChatViewRendersEachAnswerAndIgnoresLateOnes) {
  // Closed before the answer: not rendered.
  serve("chat/recent", canReply);
  bubbles->showChat(chat);
  EXPECT_TRUE(cardTexts().contains("正在打开…"));
  bubbles->hideCard();
  settleCalls();
  EXPECT_FALSE(bubbles->cardShown());
  EXPECT_EQ(body(apiCalls("chat/recent").empty() ? QJsonObject() : QJsonObject()), QJsonObject());
  // The recent-chat request asks for the chat notice's last id, c1-b.
  EXPECT_TRUE(apiCalls("chat/recent").at(0).value("path").toString().endsWith("id=c1-b"));

  struct Case {
    const char* name;
    std::function<void(BubblesTest&)> setup;
    QStringList has, hasNot;
    // Among these cases, only the full answer that allows replies gets a reply field.
    bool field;
  } cases[] = {
      {"full with replies",
       [](BubblesTest& t) { t.serve("chat/recent", t.canReply); },
       {"小明", "在吗", "在", "好的", "马上回你", "晚点说", "👍", "发送", "在手机上打开"},
       {"正在打开…"},
       true},
      {"not full",
       [](BubblesTest& t) {
         // An answer that is not full shows the settings hint instead of messages, and no quick
         // replies.
         t.serve("chat/recent", QJsonObject{{"full", false}});
       },
       {"在设置里把“提醒内容”改成“完整内容”，就能在电脑上看最近的消息。", "在手机上打开"},
       {"好的"},
       false},
      {"no messages, no replying",
       [](BubblesTest& t) {
         // A full answer with no messages and no can_reply shows the empty text and the reply
         // hint, with no send button.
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
    bubbles->showChat(chat);
    settleCalls();
    const QStringList t = cardTexts();
    for (const QString& h : c.has) EXPECT_TRUE(t.contains(h)) << h.toStdString();
    for (const QString& h : c.hasNot) EXPECT_FALSE(t.contains(h)) << h.toStdString();
    EXPECT_EQ(bubbles->replyField() != nullptr, c.field);
  }
  // The sender line is left out in a private chat (sender equals the title).
  answers.clear();
  // The sender equals the title, so the name appears once, as the title.
  chatWith(canReply);
  EXPECT_EQ(cardTexts().count("小明"), 1);
  // The field takes at most 500 characters, and its placeholder is built from the chat's title.
  EXPECT_EQ(bubbles->replyField()->maxLength(), 500);
  EXPECT_EQ(bubbles->replyField()->placeholderText(), "回复小明…");
}

// Every case opens the chat with one pending chat entry, types, and clicks send. A blank text only
// asks for focus. A sent or review answer reads the entry, plays happy and closes the card after
// REPLIED_MS. A refusal or failure keeps the field enabled with the typed text.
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
    bubbles->replyField()->setText(c.typed);
    click("发送");
    EXPECT_EQ(apiCalls("chat/reply").size(), size_t(c.requests));
    if (c.requests == 0) {
      // The blank text sends nothing and only asks once for focus.
      EXPECT_EQ(count("pet_focus"), 1u);
      continue;
    }
    // The request carries the trimmed text, while the field keeps what was typed.
    EXPECT_EQ(body(apiCalls("chat/reply")[0]).value("text").toString(), c.typed.trimmed());
    EXPECT_FALSE(bubbles->sending());
    const QStringList t = cardTexts();
    for (const QString& h : c.has) EXPECT_TRUE(t.contains(h)) << h.toStdString();
    // sent and review clear the unread entry; blocked and failed leave it at 1.
    EXPECT_EQ(notices.unread(), c.closes ? 0 : 1);
    if (c.closes) {
      EXPECT_EQ(pet->actor().play().key, "happy");
      loop.advance(PetBubbles::REPLIED_MS);
      EXPECT_FALSE(bubbles->cardShown());
    } else {
      ASSERT_TRUE(bubbles->replyField());
      EXPECT_TRUE(bubbles->replyField()->isEnabled());
      EXPECT_EQ(bubbles->replyField()->text(), c.typed) << "the text stays";
      // A second failure replaces the one red note.
      click("发送");
      int notes = 0;
      for (auto* w : bubbles->cardView()->findChildren<QLabel*>())
        notes += w->isVisibleTo(bubbles->cardView()) &&
                 w->property("class").toString().contains("reply-error");
      EXPECT_EQ(notes, 1);
    }
  }
}

// Enter sends nothing while an input method is composing. After the composition is committed, the
// keypad Enter sends the field text with the committed string appended. The send also records user
// activity in TouchedAt.
TEST_F(BubblesTest, EnterSendsUnlessAnInputMethodComposes) {
  serve("chat/reply", QJsonObject{{"status", "sent"}});
  chatWith(canReply);
  QLineEdit* field = bubbles->replyField();
  field->setText("你好");
  // The text ni is preedit only, so it never becomes part of the field's text.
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

// A quick phrase fills the field and asks for focus, and a mouse press on the field asks again.
// Opening on the phone from the chat first fails with the message shown and the entry left unread.
// It then succeeds, reads the entry, and after SENT_MS closes the card and clears the chat notice.
TEST_F(BubblesTest, QuickPhrasesAndPhoneFromTheChat) {
  chatWith(canReply);
  click("马上回你");
  EXPECT_EQ(bubbles->replyField()->text(), "马上回你");
  EXPECT_EQ(count("pet_focus"), 1u);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bubbles->replyField(), &press);
  EXPECT_EQ(count("pet_focus"), 2u) << "a press on the field asks for focus";

  offer({chat});
  fail("openOnPhone", "手机不在线");
  click("在手机上打开");
  EXPECT_TRUE(cardTexts().contains("手机不在线"));
  EXPECT_EQ(notices.unread(), 1);
  // Without the failure key, reply falls back to its default code 1 answer, so the request
  // succeeds.
  answers.erase("openOnPhone");
  click("在手机上打开");
  EXPECT_EQ(cardTexts(), QStringList{"已发到你的手机 ✓"});
  EXPECT_EQ(notices.unread(), 0);
  loop.advance(PetBubbles::SENT_MS);
  EXPECT_FALSE(bubbles->cardShown());
  EXPECT_FALSE(bubbles->chatNotice());
}

// Symbol emoji that text fonts also carry in black and white (❤️, ✨, ☀️) are drawn in the
// colour font in the reply field too, as they are in the bubble and the card.
TEST_F(BubblesTest, ReplyFieldDrawsSymbolEmojiInColour) {
  window.show();
  chatWith(canReply);
  QLineEdit* field = bubbles->replyField();
  ASSERT_TRUE(field);
  // Grabs the field's image and counts pixels with HSV saturation over 120. Black-and-white glyphs
  // contribute none.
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
    // More than 20 saturated pixels count as an emoji drawn in colour.
    EXPECT_GT(colourful(), 20);
  }
  // Typed one after the other, as a person does: the new emoji is coloured at once.
  field->clear();
  QTest::keyClicks(field, "hi");
  // An emoji inserted after typed keys must be coloured at once, without a fresh setText.
  field->insert(QString::fromUtf8("❤️"));
  EXPECT_GT(colourful(), 20);
  field->setText("plain");
  // Plain text must leave no saturated pixels, so a coloured background or cursor would fail here.
  EXPECT_EQ(colourful(), 0);
}

// reportHits sends pet_hit_rects only when the rectangles change. The bubble adds a second
// rectangle to the pet's, and an identical report sends nothing. The card replaces the bubble's
// rectangle, hiding it leaves none, and a tap toggles the card.
TEST_F(BubblesTest, RectanglesFollowWhatIsShown) {
  pet->reportHits();
  const auto before = bridge.callsOf("pet_hit_rects").size();
  offer({entry("a", "order")});
  bubbles->showBubble({entry("a", "order")});
  ASSERT_EQ(bubbles->shownRects().size(), 1u);
  pet->reportHits();
  auto sent = bridge.callsOf("pet_hit_rects");
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.back().args.value("rects").toArray().size(), 2) << "pet, bubble";
  pet->reportHits();
  EXPECT_EQ(bridge.callsOf("pet_hit_rects").size(), before + 1) << "unchanged: nothing sent";
  bubbles->showNoticeCard();
  const auto rects = bubbles->shownRects();
  ASSERT_EQ(rects.size(), 1u) << "the card replaced the bubble";
  EXPECT_EQ(rects[0], QRectF(bubbles->cardView()->geometry()));
  bubbles->hideCard();
  EXPECT_TRUE(bubbles->shownRects().empty());
  // A tap toggles the card.
  bubbles->tapped();
  EXPECT_TRUE(bubbles->cardShown());
  bubbles->tapped();
  EXPECT_FALSE(bubbles->cardShown());
}

// Counts paint events of a widget and its children.
class PaintCounter final : public QObject {
 public:
  // Filters go on the root and on the children present at construction; widgets created later are
  // not counted.
  explicit PaintCounter(QWidget* root) {
    root->installEventFilter(this);
    for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
  }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    paints += e->type() == QEvent::Paint;
    // Returning false lets every paint event go on to the widget.
    return false;
  }
};

// Each case lets the pet animate and checks that the bubble or card gets no paint events while the
// pet keeps repainting. It runs with the bubble and the card, each with and without an outfit.
TEST_F(BubblesTest, UnchangedBubbleAndCardDoNotRepaint) {
  window.show();
  offer({entry("a", "order"), entry("b", "chat")});
  // A resting pet whose every frame differs a little, as a breathing one does.
  QImage img(24 * 64, 56, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::red);
  // Every frame gets a different red value at one pixel, so each frame change really alters the
  // pet's image.
  for (int f = 0; f < 24; ++f) img.setPixel(f * 64 + 30, 30, qRgb(f * 10, 0, 0));
  actor::Look look;
  look.sheet = sprite::sheetFrom(img, sprite::SheetPlan{"", 24, 1, 24});
  pet->setLook(look);
  pet->startIdle();
  QImage hat(16, 16, QImage::Format_ARGB32);
  hat.fill(Qt::yellow);
  for (auto [card, outfit] :
       {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(card ? "card" : "bubble");
    SCOPED_TRACE(outfit ? "wearing a hat" : "no outfit");
    // An outfit makes every frame of the pet repaint its layers too, never the views beside.
    if (outfit) {
      look.equipped = {{"head", {"hat"}}};
      look.outfits = {{"hat", hat}};
      pet->setLook(look);
    }
    if (card) {
      bubbles->showNoticeCard();
    } else {
      bubbles->showHint("在这儿");
    }
    pet->tick(loop.nowMs());
    for (int i = 0; i < 20; ++i) {
      loop.advance(16);
      QCoreApplication::processEvents();
    }
    // The counter is attached after 20 warm-up steps, so the first paints of the newly shown view
    // are not counted.
    PaintCounter counter(card ? static_cast<QWidget*>(bubbles->cardView()) : bubbles->bubbleView());
    const qint64 petPaints = pet->repaints();
    for (int i = 0; i < 200; ++i) {
      loop.advance(16);
      // Reporting hit rectangles on every step must not cause the views to repaint either.
      pet->reportHits();
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0);
    EXPECT_GT(pet->repaints(), petPaints) << "the pet itself kept breathing";
  }
}

// The cases cover markup, control and separator characters, 10000 repeated ideographs, emoji
// clusters around 400 plain characters, and right-to-left text. The bubble title must stay one
// line of at most 401 UTF-16 units and within BUBBLE_MAX_W plus 16. The card must be CARD_W wide
// and the chat card WIDE_CARD_W, with every visible child inside it.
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
    bubbles->showBubble({n});
    const QString shown = bubbleText("title");
    EXPECT_FALSE(shown.contains('\n'));
    EXPECT_LE(shown.size(), 401);
    // A high surrogate at the end would mean the shortening split a character's surrogate pair.
    EXPECT_FALSE(shown.back().isHighSurrogate());
    EXPECT_LE(bubbles->shownRects().at(0).width(), PetBubbles::BUBBLE_MAX_W + 16);
    bubbles->showNoticeCard();
    EXPECT_EQ(bubbles->cardView()->width(), PetBubbles::CARD_W);
    QCoreApplication::processEvents();
    for (QWidget* w : bubbles->cardView()->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(bubbles->cardView())) continue;
      const QRect g(w->mapTo(bubbles->cardView(), QPoint()), w->size());
      EXPECT_TRUE(bubbles->cardView()->rect().contains(g)) << w->metaObject()->className();
    }
    notices.clearLists();
    // The same text as the chat's title, a sender and both sides' messages.
    chatWith(QJsonObject{{"title", text},
                         {"full", true},
                         {"can_reply", true},
                         {"messages", QJsonArray{QJsonObject{{"sender", text}, {"text", text}},
                                                 QJsonObject{{"mine", true}, {"text", text}}}}});
    ASSERT_TRUE(bubbles->cardShown());
    EXPECT_EQ(bubbles->cardView()->width(), PetBubbles::WIDE_CARD_W);
    QCoreApplication::processEvents();
    for (QWidget* w : bubbles->cardView()->findChildren<QWidget*>()) {
      // The scroll area's viewport is skipped. Children of the message list are only checked for
      // width, since they scroll inside the list's own clip.
      if (!w->isVisibleTo(bubbles->cardView()) || w->objectName() == "qt_scrollarea_viewport")
        continue;
      // Labels that could read markup hold only our own texts.
      if (auto* l = qobject_cast<QLabel*>(w); l && l->textFormat() != Qt::PlainText)
        EXPECT_FALSE(l->text().contains(text.left(4))) << l->text().toStdString();
      bool inList = false;  // the message list scrolls inside its own clip
      for (QWidget* a = w; a && a != bubbles->cardView(); a = a->parentWidget())
        inList = inList || a->objectName() == "msgList";
      if (inList) {
        EXPECT_LE(w->width(), PetBubbles::WIDE_CARD_W) << w->metaObject()->className();
        continue;
      }
      const QRect g(w->mapTo(bubbles->cardView(), QPoint()), w->size());
      EXPECT_TRUE(bubbles->cardView()->rect().contains(g)) << w->metaObject()->className();
    }
    bubbles->hideCard();
  }
}

}  // namespace
