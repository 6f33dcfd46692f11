// The pet window's views: the bubble's contents and timers, which content may replace which,
// click rules, placement, hiding with the pet, the clickable rectangles and repaints.
#include <QCoreApplication>

#include "tests/pet_views/views_fixture.h"
#include "ui/actor/template_pet.h"
#include "ui/notices.h"
#include "ui/sprite/sheet.h"

using namespace kv;
using kv::test::entry;

namespace {

using ViewsTest = test::ViewsFixture;

TEST_F(ViewsTest, NoticeBubbleLooksFollowTheEntries) {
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
  EXPECT_EQ(pet->actor().play().key, "happy");
  views->showBubble({});
  EXPECT_EQ(bubbleText("title"), "text");  // an empty list changes nothing
}

TEST_F(ViewsTest, BubbleShrinksToTheDotAndTheDotOpensWhatIsPending) {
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

TEST_F(ViewsTest, HeldBadgeHintsAndAnUpdateOnShow) {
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

TEST_F(ViewsTest, BubbleClickRulesInTheirOrder) {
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
    PetAccountProbe::setBound(parts->account, c.bound);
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
TEST_F(ViewsTest, HidingAtTheScreenEdgeTakesTheViewsAlong) {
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

TEST_F(ViewsTest, BubbleKeepsItsTopOnScreen) {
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
    PetWindowProbe::moveWindow(*pet, 800, c.winY, true);
    const double room =
        c.winY + 300 - 0 - views->bubbleView()->findChild<QWidget*>("bubble")->height() - 4;
    EXPECT_EQ(views->bubbleBottom(), std::max(4.0, std::min(want, room)));
    const QRectF now = views->shownRects().at(0);
    if (room >= 4) EXPECT_GE(c.winY + now.top(), -0.5) << "the top stays on screen";
  }
}

// At either end of its range the window reaches past the screen edge, and so would a bubble
// or card centred on it: the pet steps in until they fit, and walks no further out meanwhile.
TEST_F(ViewsTest, ViewsAtTheScreenEndsBringThePetIn) {
  actor::Look look = pet->look();
  look.actions = TEMPLATE_ACTIONS;
  pet->setLook(look);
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

// Right where a bubble or card opens at either end of the walk range, before the pet has taken
// a step, on a monitor right of the first one, at either scale and every pet size: the window
// stands aside so that the view lies whole on the work area, while the pet stays where it
// stood, its clickable box with it, and the bubble's tail still points at it.
TEST_F(ViewsTest, ViewsLieWholeOnTheWorkAreaAtEitherEndOfTheRange) {
  test::ContentOf wide(*views, ViewKind::updateCard);
  offer({entry("a", "order")});
  const struct {
    const char* name;
    std::function<void()> show;
    bool bubble;
  } contents[] = {
      {"notice bubble", [&] { views->showBubble({entry("a", "order")}); }, true},
      {"hint", [&] { views->showHint("已发到你的手机 ✓"); }, true},
      {"notice card", [&] { views->showNoticeCard(); }, false},
      {"wide card", [&] { wide.showCard(); }, false},
  };
  for (const double scale : {1.0, 2.0}) {
    const WorkArea area{1920, 0, 1600, 1040, scale, "m2"};
    pet->enterArea(area);
    for (const char* size : {"small", "medium", "large"}) {
      prefs.set(Pref::Size, size);
      for (const bool right : {false, true}) {
        for (const auto& c : contents) {
          SCOPED_TRACE(QString("%1 at %2, %3, scale %4")
                           .arg(c.name, right ? "the right" : "the left", size)
                           .arg(scale)
                           .toStdString());
          views->hideCard();
          views->hideBubble();
          loop.flush();
          placeOnFloor(right ? pet->maxX() : pet->minX());
          const double petLeft = s().winX + pet->boxX();
          c.show();
          loop.flush();
          ASSERT_TRUE(c.bubble ? views->bubbleShown() : views->cardShown());
          const double windowX = lastMove().value("x").toDouble();
          const QRectF r = views->shownRects().back();
          EXPECT_GE(windowX + r.left(), area.x - 0.5);
          EXPECT_LE(windowX + r.right(), area.x + area.width + 0.5);
          // The pet, drawn and clickable, where it stood.
          EXPECT_NEAR(windowX + pet->surface()->x() + pet->boxX(), petLeft, 0.5);
          pet->reportHits();
          const QJsonArray now =
              bridge.callsOf("pet_hit_rects").back().args.value("rects").toArray();
          ASSERT_FALSE(now.isEmpty());
          EXPECT_NEAR(windowX + now.at(0).toObject().value("x").toDouble(),
                      petLeft - PetWindow::HIT_MARGIN, 0.5);
          if (c.bubble) {
            const QWidget* tail = bubblePart("tail");
            const double tailX = windowX + tail->mapTo(&window, tail->rect().center()).x();
            EXPECT_NEAR(tailX, petLeft + pet->boxW() / 2, 1.5) << "the tail points at the pet";
          }
        }
      }
    }
  }
}

TEST_F(ViewsTest, CardStaysInTheWindowAndOnScreenOrThePetFalls) {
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

TEST_F(ViewsTest, RectanglesFollowWhatIsShown) {
  pet->reportHits();
  const auto before = bridge.callsOf("pet_hit_rects").size();
  offer({entry("a", "order")});
  views->showBubble({entry("a", "order")});
  ASSERT_EQ(views->shownRects().size(), 1u);
  pet->reportHits();
  auto sent = bridge.callsOf("pet_hit_rects");
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.back().args.value("rects").toArray().size(), 2) << "pet, bubble";
  pet->reportHits();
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

TEST_F(ViewsTest, UnchangedBubbleAndCardDoNotRepaint) {
  window.show();
  offer({entry("a", "order"), entry("b", "chat")});
  // A resting pet whose every frame differs a little, as a breathing one does.
  QImage img(24 * 64, 56, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::red);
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
      pet->reportHits();
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0);
    EXPECT_GT(pet->repaints(), petPaints) << "the pet itself kept breathing";
  }
}

TEST_F(ViewsTest, ServiceTextsStayPlainAndInside) {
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

// Each content sits at its own height over the pet, measured on the widgets. The height is
// counted from the window's bottom (the box height plus 16, or plus 10 for the badge), and
// the box itself stands 4 px above that bottom.
TEST_F(ViewsTest, BubblesSitTheirDistanceAboveThePetBox) {
  notices.accept({entry("h", "order")}, true);  // something for the badge to count
  const struct {
    const char* name;
    const char* size;
    std::function<void(ViewsTest&)> show;
    int boxTop, bubbleBottom;  // window pixels
  } cases[] = {
      {"notice", "medium", [](ViewsTest& t) { t.views->showBubble({entry("a", "order")}); }, 184,
       300 - 112 - 16},
      {"hint", "medium", [](ViewsTest& t) { t.views->showHint("在这儿"); }, 184, 300 - 112 - 16},
      {"bind hint", "medium", [](ViewsTest& t) { t.views->showBindHint("标题", "说明", "去绑定"); },
       184, 300 - 112 - 16},
      {"held badge", "medium", [](ViewsTest& t) { t.views->showHeldBadge(); }, 184, 300 - 112 - 10},
      {"notice, small pet", "small",
       [](ViewsTest& t) { t.views->showBubble({entry("a", "order")}); }, 212, 300 - 84 - 16},
      {"notice, large pet", "large",
       [](ViewsTest& t) { t.views->showBubble({entry("a", "order")}); }, 156, 300 - 140 - 16},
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

}  // namespace
