// The visitor window's queue and phases over the program's own parts: who comes when, from
// where, how long they stay, what takes the mouse, and a revocation.
#include <QBuffer>
#include <QJsonArray>
#include <QLabel>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "tests/visitor_window/visitor_fixture.h"

namespace kv::test {
namespace {

class VisitorWindowTest : public VisitorFixture {};

TEST_F(VisitorWindowTest, FiveVisitorsComeTwoTwoOneThenTheNextArrival) {
  arrive(
      {visitor(1, "一"), visitor(2, "二"), visitor(3, "三"), visitor(4, "四"), visitor(5, "五")});
  arrive({visitor(6, "六")});
  std::vector<QStringList> groups;
  bool hiddenBetween = true;
  for (int step = 0; step < 30000 && groups.size() < 4; ++step) {
    loop.advance(16);
    if (vw().phase() == Phase::stay && (groups.empty() || groups.back() != onScreen())) {
      groups.push_back(onScreen());
      EXPECT_TRUE(vw().windowShown());
    }
  }
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0], QStringList({"一", "二"}));
  EXPECT_EQ(groups[1], QStringList({"三", "四"}));
  EXPECT_EQ(groups[2], QStringList({"五"})) << "the rest came before the later arrival";
  EXPECT_EQ(groups[3], QStringList({"六"}));
  ASSERT_TRUE(runUntil(Phase::off, 200000));
  // Each group showed the window and hid it again after walking out.
  const auto shows = callsOf("visitor_show");
  ASSERT_EQ(shows.size(), 8u);
  for (size_t i = 0; i < shows.size(); ++i)
    hiddenBetween = hiddenBetween && shows[i].value("visible").toBool() == (i % 2 == 0);
  EXPECT_TRUE(hiddenBetween);
  EXPECT_TRUE(vw().queue().empty());
  EXPECT_TRUE(lastHits().empty());
}

// A flood would keep the desktop busy for hours: only so many wait for their walk, later
// arrivals find no room, and the window goes on as usual.
TEST_F(VisitorWindowTest, AFloodOfVisitorsIsCappedAndTheWindowGoesOn) {
  QJsonArray many;
  for (int i = 0; i < 500; ++i) many.append(visitor(10000 + i, QString("客%1").arg(i)));
  arrive(many);
  for (int i = 0; i < 4; ++i) arrive({visitor(20 + i, QString("晚%1").arg(i))});
  size_t waiting = 0;
  for (const auto& a : vw().queue()) waiting += a.visitors.size();
  EXPECT_EQ(waiting, size_t(visitor::MAX_WAITING));
  EXPECT_EQ(vw().queue().front().visitors.front().visitor.nickname, "客2");
  EXPECT_EQ(vw().queue().back().visitors.front().visitor.nickname, "晚1");
  ASSERT_TRUE(runUntil(Phase::stay));
  EXPECT_EQ(onScreen(), QStringList({"客0", "客1"}));
}

TEST_F(VisitorWindowTest, ComesAlongTheBottomFromThePetsSideAndGreetsIt) {
  struct Case {
    const char* what;
    double petX;
    double exitX, targetX;
    int dir;
  } cases[] = {
      {"pet in the left half", 500, -304, 500 - 70.4 - 300, 1},
      {"pet in the right half", 1400, 1924, 1400 + 70.4, -1},
      {"pet by the right edge: stops inside", 1880, 1924, 1620, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bridge.clear();
    arrive({visitor(1, "阿花", "豆豆")}, c.petX);
    loop.advance(20);
    ASSERT_EQ(vw().phase(), Phase::in);
    // Placed just off screen with its bottom on the work area's bottom, then shown.
    ASSERT_GE(bridge.calls.size(), 2u);
    int move = -1, show = -1;
    for (size_t i = 0; i < bridge.calls.size(); ++i) {
      if (move < 0 && bridge.calls[i].command == "visitor_move") move = int(i);
      if (show < 0 && bridge.calls[i].command == "visitor_show") show = int(i);
    }
    ASSERT_GE(move, 0);
    ASSERT_GT(show, move);
    EXPECT_EQ(bridge.calls[size_t(move)].args.value("x").toDouble(), std::round(c.exitX));
    EXPECT_DOUBLE_EQ(bridge.calls[size_t(move)].args.value("y").toDouble(), 1040 - 300);
    EXPECT_EQ(vw().dir(), c.dir);
    EXPECT_EQ(vw().guests()[0]->actor.dir(), c.dir) << "faces its way";

    ASSERT_TRUE(runUntil(Phase::stay));
    EXPECT_NEAR(vw().winX(), c.targetX, 1e-9);
    const auto moves = callsOf("visitor_move");
    EXPECT_EQ(moves.back().value("x").toDouble(), std::round(c.targetX)) << "the goal is sent";
    // Walking in: 1.3 px a frame, the window moved at most about 30 times a second.
    const double frames = std::abs(c.exitX - c.targetX) / 1.3;
    EXPECT_LT(double(moves.size()), frames * 0.6);
    EXPECT_GT(double(moves.size()), frames * 0.4);
    settleCalls();
    bool greeted = false;
    for (const auto& [name, payload] : bridge.events)
      if (name == event::kVisitorGreet) {
        greeted = true;
        EXPECT_NEAR(payload.toObject().value("x").toDouble(), c.targetX + 150, 1e-9);
      }
    EXPECT_TRUE(greeted);
    EXPECT_EQ(vw().guests()[0]->actor.play().key, "happy");
    loop.advance(1900);
    EXPECT_EQ(vw().guests()[0]->actor.play().key, "idle") << "happy for 1.8 s";

    // Out: one move every frame, to 4 px beyond the edge, then hidden.
    loop.advance(60000);
    ASSERT_EQ(vw().phase(), Phase::out);
    EXPECT_EQ(vw().guests()[0]->actor.dir(), -c.dir) << "faces the exit";
    const size_t before = callsOf("visitor_move").size();
    loop.advance(1000);
    const size_t perSecond = callsOf("visitor_move").size() - before;
    EXPECT_GE(perSecond, 59u);
    ASSERT_TRUE(runUntil(Phase::off));
    EXPECT_EQ(callsOf("visitor_move").back().value("x").toDouble(), std::round(c.exitX));
    EXPECT_EQ(lastShow(), false);
  }
}

// The screen's resolution changes while guests walk in: they keep to the new floor line and
// stop beside the pet within the new screen, and those still waiting come on it too.
TEST_F(VisitorWindowTest, AfterAResolutionChangeTheGuestsKeepToTheNewFloor) {
  arrive({visitor(1, "一"), visitor(2, "二"), visitor(3, "三")}, 1700);
  loop.advance(500);
  ASSERT_EQ(vw().phase(), Phase::in);
  bridge.answer("pet_work_area", areaJson(0, 0, 1280, 680));
  vw().screensChanged();
  loop.advance(VisitorWindow::SCREENS_SETTLE_MS);
  settleCalls();
  EXPECT_EQ(vw().winY(), 680 - 300);
  ASSERT_FALSE(callsOf("visitor_move").empty());
  EXPECT_EQ(callsOf("visitor_move").back().value("y").toDouble(), 380);
  ASSERT_TRUE(runUntil(Phase::stay));
  // The pet stands at the new screen's edge at most: beside it, within the screen.
  EXPECT_EQ(vw().winX(), 1280 - 300);
  EXPECT_EQ(vw().winY(), 380);
  // Walking out (towards the right edge they came by) when it changes again.
  ASSERT_TRUE(runUntil(Phase::out));
  bridge.answer("pet_work_area", areaJson(0, 0, 1600, 860));
  vw().screensChanged();
  loop.advance(VisitorWindow::SCREENS_SETTLE_MS);
  settleCalls();
  EXPECT_EQ(vw().exitX(), 1600 + 4);
  EXPECT_EQ(vw().winY(), 860 - 300);

  for (int step = 0; step < 20000 && onScreen() != QStringList{"三"}; ++step) loop.advance(16);
  ASSERT_EQ(onScreen(), QStringList{"三"});
  EXPECT_EQ(vw().winY(), 560);
  EXPECT_EQ(vw().exitX(), 1600 + 4);
  ASSERT_TRUE(runUntil(Phase::stay));
  EXPECT_EQ(vw().winX(), 1600 - 300);
}

TEST_F(VisitorWindowTest, StayLengthFromTheTripEndWithinLimits) {
  struct Case {
    const char* what;
    std::optional<double> endsInS;
    qint64 stayMs;
  } cases[] = {{"trip ends in 5 s", 5, 20000},
               {"trip ends in an hour", 3600, 600000},
               {"page visitor", std::nullopt, 60000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QJsonObject v = visitor(1, "阿花", "豆豆", c.endsInS ? "trip" : "home");
    if (c.endsInS) v.insert("stay_until", double(loop.wallMs()) / 1000 + *c.endsInS);
    arrive({v});
    ASSERT_TRUE(runUntil(Phase::stay));
    loop.advance(c.stayMs - 100);
    EXPECT_EQ(vw().phase(), Phase::stay);
    loop.advance(200);
    EXPECT_EQ(vw().phase(), Phase::out);
    ASSERT_TRUE(runUntil(Phase::off));
  }
}

TEST_F(VisitorWindowTest, AnOpenCardKeepsTheGuestsAtLeastFifteenSecondsAndWhileOpen) {
  arrive({visitor(1, "阿花", "豆豆")});
  ASSERT_TRUE(runUntil(Phase::stay));
  loop.advance(55000);
  const actor::BoxGeometry box = vw().boxOf(0);
  clickStage(QPointF(box.x + box.w / 2, box.y + box.h / 2));
  ASSERT_TRUE(vw().card().shown());
  loop.advance(14900);
  EXPECT_EQ(vw().phase(), Phase::stay);
  loop.advance(30000);
  EXPECT_EQ(vw().phase(), Phase::stay) << "the card is still open";
  clickVcard("✕");
  EXPECT_FALSE(vw().card().shown());
  loop.advance(100);
  EXPECT_EQ(vw().phase(), Phase::out);
}

TEST_F(VisitorWindowTest, AVisitorWithoutAPetIsAnAvatarBubbleThatTheWindowCarries) {
  arrive({visitor(1, "小林")});
  loop.advance(20);
  ASSERT_EQ(vw().phase(), Phase::in);
  ASSERT_EQ(vw().tags().shown().size(), 1u);
  QFrame* tag = vw().tags().shown()[0];
  EXPECT_EQ(tag->property("class").toString(), "vtag avatar");
  EXPECT_LE(tag->width(), 200);
  EXPECT_EQ(tag->geometry().bottom() + 1, 300 - 8);
  loop.advance(50);
  EXPECT_EQ(lastHits(), std::vector<QRect>{tag->geometry()}) << "clickable while walking in";

  ASSERT_TRUE(runUntil(Phase::stay));
  loop.advance(50);
  ASSERT_EQ(vw().tags().shown().size(), 1u);
  tag = vw().tags().shown()[0];
  EXPECT_EQ(lastHits(), std::vector<QRect>{tag->geometry()}) << "its box stays click-through";
  const actor::BoxGeometry box = vw().boxOf(0);
  clickStage(QPointF(box.x + box.w / 2, box.y + 4));
  EXPECT_FALSE(vw().card().shown());
  clickTag(0);
  ASSERT_TRUE(vw().card().shown());
  EXPECT_FALSE(vcardTexts().contains("摸摸它"));
  EXPECT_TRUE(vcardTexts().contains("回访"));
  clickVcard("✕");

  // The stay ends: the bubble vanishes and the empty window walks out, then hides.
  loop.advance(60000);
  ASSERT_EQ(vw().phase(), Phase::out);
  EXPECT_TRUE(vw().tags().shown().empty());
  EXPECT_EQ(lastShow(), true);
  ASSERT_TRUE(runUntil(Phase::off));
  EXPECT_EQ(lastShow(), false);
  EXPECT_TRUE(lastHits().empty());
}

TEST_F(VisitorWindowTest, TheAvatarBubbleShowsTheVisitorsPictureRound) {
  const QString url = "https://img.kivomi.example/avatars/1.png";
  QImage square(64, 64, QImage::Format_ARGB32);
  square.fill(Qt::red);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  square.save(&buf, "PNG");
  pictures[url] = bytes;
  QJsonObject v = visitor(1, "小林");
  v.insert("visitor", QJsonObject{{"user_id", 1}, {"nickname", "小林"}, {"avatar", url}});
  // A picture from anywhere else is never fetched: the placeholder stays.
  QJsonObject stranger = visitor(2, "路人");
  stranger.insert(
      "visitor",
      QJsonObject{{"user_id", 2}, {"nickname", "路人"}, {"avatar", "https://evil.example/a.png"}});
  arrive({v, stranger});
  loop.advance(50);
  const auto tags = vw().tags().shown();
  ASSERT_EQ(tags.size(), 2u);
  auto* pic = tags[0]->findChild<QLabel*>("avatar");
  ASSERT_TRUE(pic);
  const QPixmap pm = pic->pixmap();
  ASSERT_FALSE(pm.isNull());
  const QImage img = pm.toImage();
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "round: the corners stay clear";
  EXPECT_EQ(QColor(img.pixel(img.width() / 2, img.height() / 2)), QColor(Qt::red));
  auto* none = tags[1]->findChild<QLabel*>("avatar");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->pixmap().isNull());
  EXPECT_EQ(none->text(), "👤");
}

TEST_F(VisitorWindowTest, ALookThatFailsToLoadShowsTheAvatarBubble) {
  arrive({visitor(1, "阿花", "豆豆", "home", "https://img.kivomi.example/visitors/gone.png")});
  loop.advance(20);
  ASSERT_EQ(vw().phase(), Phase::in);
  EXPECT_FALSE(vw().guests()[0]->drawn);
  ASSERT_EQ(vw().tags().shown().size(), 1u);
  ASSERT_TRUE(runUntil(Phase::stay));
  clickTag(0);
  EXPECT_FALSE(vcardTexts().contains("摸摸它"));
  EXPECT_FALSE(vcardTexts().contains("送小红花"));
  EXPECT_TRUE(vcardTexts().contains("回访"));
}

// Two guests share the window's width: a tag keeps the pet's name and the nickname (who came),
// shortening the words between them first, and takes the room the other tag leaves.
TEST_F(VisitorWindowTest, TwoGuestsTagsKeepTheNamesThatMatter) {
  const auto shownText = [](QFrame* tag) {
    std::vector<views::TextLine*> lines;
    for (QLabel* l : tag->findChildren<QLabel*>())
      if (auto* t = dynamic_cast<views::TextLine*>(l); t && t->isVisibleTo(tag)) lines.push_back(t);
    std::sort(lines.begin(), lines.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    QString out;
    for (views::TextLine* l : lines) out += l->shownLines().join(QString());
    return out.remove(QChar(' '));
  };
  const struct {
    const char* name;
    QJsonArray visitors;
    QStringList keeps[2];  // what each tag shows whole
  } cases[] = {
      {"two name tags",
       {visitor(1, "阿花", "豆豆"), visitor(2, "木木Lucky", "年糕")},
       {{"豆豆", "阿花"}, {"年糕", "木木Lucky"}}},
      {"a short tag leaves its room to a long one",
       {visitor(1, "花", "豆", "pet"), visitor(2, "一个特别特别长的昵称呀", "小黑")},
       {{"豆", "·花"}, {"小黑·一个特别特别长的昵称呀"}}},
      {"a name tag over an avatar bubble has the whole width",
       {visitor(1, "阿花", "豆豆"), visitor(2, "木木")},
       {{"豆豆来你的小窝做客啦·阿花"}, {"木木"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    arrive(c.visitors);
    ASSERT_TRUE(runUntil(Phase::stay));
    loop.advance(50);
    const auto tags = vw().tags().shown();
    ASSERT_EQ(tags.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const QString text = shownText(tags[i]);
      for (const QString& k : c.keeps[i]) EXPECT_TRUE(text.contains(k)) << text.toStdString();
      EXPECT_GE(tags[i]->x(), 2);
      EXPECT_LE(tags[i]->geometry().right() + 1, 298);
    }
    if (tags[0]->y() == tags[1]->y())
      EXPECT_LT(tags[0]->geometry().right(), tags[1]->x()) << "side by side, not over each other";
    vw().revoke();  // the next case starts with nobody on screen
  }
}

// The visitor window lies above the pet's. Where the pet (walking under the guests) or its
// bubble, card or trip note lie, the clicks are the pet's, a tag gives way to the pet's views,
// and guests arriving while the pet is away stop clear of its trip note. A card the user
// opened stays whole.
TEST_F(VisitorWindowTest, ThePetsPlaceKeepsItsClicksAndItsViewsClear) {
  const auto rectJson = [](const QRectF& r) {
    return QJsonObject{{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}};
  };
  const auto place = [&](std::optional<QRectF> pet, std::vector<QRectF> views, bool away) {
    QJsonArray shown;
    for (const QRectF& r : views) shown.append(rectJson(r));
    parts->native.emitEvent(event::kPetPlace,
                            QJsonObject{{"pet", pet ? QJsonValue(rectJson(*pet)) : QJsonValue()},
                                        {"views", shown},
                                        {"away", away}});
    settleCalls();
    loop.advance(50);
  };
  const auto presence = [&] {
    std::vector<bool> out;
    for (const auto& [name, payload] : bridge.events)
      if (name == "visitor-present") out.push_back(payload.toObject().value("present").toBool());
    return out;
  };
  const auto clickable = [&](QPointF at) {
    for (const QRect& r : lastHits())
      if (QRectF(r).contains(at)) return true;
    return false;
  };
  arrive({visitor(1, "阿花", "豆豆"), visitor(2, "木木", "年糕")});
  EXPECT_EQ(presence(), std::vector<bool>{true});
  ASSERT_TRUE(runUntil(Phase::stay));
  loop.advance(50);
  const QPointF win(vw().winX(), vw().winY());
  // The pet under the first guest's feet: its clicks there; the rest of the box is the guest's.
  place(QRectF(win + QPointF(40, 200), QSizeF(60, 100)), {}, false);
  EXPECT_FALSE(clickable({70, 250}));
  EXPECT_TRUE(clickable({120, 250}));
  clickStage({70, 250});
  EXPECT_FALSE(vw().card().shown());
  // The pet's bubble over the first tag: the tag gives way until the bubble has gone.
  auto tags = vw().tags().shown();
  ASSERT_EQ(tags.size(), 2u);
  const QRect tag0 = tags[0]->geometry(), tag1 = tags[1]->geometry();
  place(std::nullopt, {QRectF(win + QPointF(tag0.x() - 100, tag0.y() - 40), QSizeF(130, 50))},
        false);
  EXPECT_FALSE(tags[0]->isVisibleTo(&visitorWin));
  EXPECT_TRUE(tags[1]->isVisibleTo(&visitorWin));
  EXPECT_FALSE(clickable(QRectF(tag0).center()));
  EXPECT_TRUE(clickable(QRectF(tag1).center()));
  place(std::nullopt, {}, false);
  EXPECT_TRUE(tags[0]->isVisibleTo(&visitorWin));
  EXPECT_TRUE(clickable(QRectF(tag0).center()));
  // The card the user opens lies above whatever the pet shows.
  vw().showCard(0);
  const QRect card = vw().card().frame()->geometry();
  place(QRectF(win + QPointF(card.center()), QSizeF(60, 60)), {}, false);
  EXPECT_TRUE(clickable(QRectF(card).center()));
  vw().revoke();
  EXPECT_EQ(presence(), (std::vector<bool>{true, false}));

  // Away: the trip note at the right edge where the guests would stand.
  const QRectF note(1920 - 250, 1040 - 8 - 60, 250, 60);
  arrive({visitor(3, "七七", "布丁")}, 1850);
  loop.advance(20);
  place(std::nullopt, {note}, true);
  ASSERT_TRUE(runUntil(Phase::stay));
  const actor::BoxGeometry box = vw().boxOf(0);
  EXPECT_LE(vw().winX() + box.x + box.w, note.left()) << "beside the note, not over it";
  EXPECT_GE(vw().winX() + box.x, 0);
}

TEST_F(VisitorWindowTest, WhileStayingTheBoxesAndTagsTakeTheMouse) {
  arrive({visitor(1, "阿花", "豆豆"), visitor(2, "木木", "年糕", "pet")});
  loop.advance(20);
  EXPECT_TRUE(lastHits().empty()) << "drawn guests are click-through while walking";
  ASSERT_TRUE(runUntil(Phase::stay));
  loop.advance(50);
  const std::vector<QRect> hits = lastHits();
  ASSERT_EQ(hits.size(), 4u);
  // Medium boxes of 128 x 112, 4 px either side of the middle, 4 px above the bottom.
  EXPECT_EQ(hits[0], QRect(18, 184, 128, 112));
  EXPECT_EQ(hits[1], QRect(154, 184, 128, 112));
  const auto tags = vw().tags().shown();
  ASSERT_EQ(tags.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(hits[2 + i], tags[i]->geometry());
    EXPECT_EQ(tags[i]->geometry().bottom() + 1, 184 - 10) << "10 px above its box";
    EXPECT_GE(tags[i]->x(), 2);
    EXPECT_LE(tags[i]->geometry().right() + 1, 298);
  }
  EXPECT_FALSE(tags[0]->geometry().intersects(tags[1]->geometry())) << "side by side, not over";
  // A click in the second box opens its card; on its box's top edge counts, above it not.
  clickStage(QPointF(154 + 5, 184 - 1));
  EXPECT_FALSE(vw().card().shown());
  clickStage(QPointF(154 + 5, 184));
  ASSERT_TRUE(vw().card().shown());
  EXPECT_TRUE(vcardTexts().contains("年糕 · 木木"));
  loop.advance(50);
  EXPECT_EQ(lastHits().size(), 5u) << "the open card joins";
}

TEST_F(VisitorWindowTest, ARevocationWhileWalkingInMakesEveryoneVanish) {
  arrive({visitor(1, "阿花", "豆豆"), visitor(2, "小林"), visitor(3, "木木", "年糕")});
  loop.advance(500);
  ASSERT_EQ(vw().phase(), Phase::in);
  ASSERT_EQ(vw().queue().size(), 1u);
  clickTag(0);
  ASSERT_TRUE(vw().card().shown());
  parts->native.emitEvent(event::kSessionRevoked,
                          QJsonObject{{"reason", "revoked"}, {"reason_text", "x"}});
  settleCalls();
  EXPECT_EQ(vw().phase(), Phase::off);
  EXPECT_TRUE(vw().guests().empty());
  EXPECT_TRUE(vw().queue().empty());
  EXPECT_FALSE(vw().card().shown());
  EXPECT_TRUE(vw().tags().shown().empty());
  EXPECT_EQ(lastShow(), false);
  EXPECT_TRUE(lastHits().empty());
  const size_t moves = callsOf("visitor_move").size();
  loop.advance(10000);
  EXPECT_EQ(callsOf("visitor_move").size(), moves) << "nobody walks out";
  EXPECT_EQ(vw().phase(), Phase::off);
}

TEST_F(VisitorWindowTest, ARevocationWhileLooksLoadDropsTheGroup) {
  const QString sheet = "https://img.kivomi.example/visitors/mochi/sheet.png";
  pictures[sheet] = shibaSheet();
  held.insert(sheet);
  arrive({visitor(1, "阿花", "豆豆", "home", sheet)});
  EXPECT_EQ(vw().phase(), Phase::off);
  EXPECT_TRUE(callsOf("visitor_show").empty()) << "shown only once ready";
  parts->native.emitEvent(event::kSessionRevoked, QJsonObject{{"reason", "revoked"}});
  settleCalls();
  release(sheet);
  loop.advance(2000);
  EXPECT_EQ(vw().phase(), Phase::off);
  EXPECT_TRUE(callsOf("visitor_move").empty());
  EXPECT_NE(lastShow(), true);
  // The next arrival comes as usual.
  arrive({visitor(2, "小林")});
  loop.advance(20);
  EXPECT_EQ(vw().phase(), Phase::in);
}

// The loop as the visitor window sees it, keeping count of the waits it has asked for and not
// yet seen run or cancelled: the hidden window must leave none behind.
class WaitCounter final : public Loop {
 public:
  explicit WaitCounter(Loop& inner) : inner_(inner) {}
  qint64 nowMs() const override { return inner_.nowMs(); }
  qint64 wallMs() const override { return inner_.wallMs(); }
  TimerId after(qint64 ms, std::function<void()> fn) override {
    return track([&](auto done) {
      return inner_.after(ms, [done, fn] {
        done();
        fn();
      });
    });
  }
  TimerId afterShared(qint64 ms, qint64 early, std::function<void()> fn) override {
    return track([&](auto done) {
      return inner_.afterShared(ms, early, [done, fn] {
        done();
        fn();
      });
    });
  }
  TimerId nextFrame(std::function<void(qint64)> fn) override {
    return track([&](auto done) {
      return inner_.nextFrame([done, fn](qint64 now) {
        done();
        fn(now);
      });
    });
  }
  TimerId frameAfter(qint64 ms, std::function<void(qint64)> fn) override {
    return track([&](auto done) {
      return inner_.frameAfter(ms, [done, fn](qint64 now) {
        done();
        fn(now);
      });
    });
  }
  // A hook runs only when the loop wakes for something else: it is no wait of its own.
  TimerId beforeWait(std::function<void()> fn) override { return inner_.beforeWait(std::move(fn)); }
  void cancel(TimerId id) override {
    pending_->erase(id);
    inner_.cancel(id);
  }
  size_t pending() const { return pending_->size(); }

 private:
  template <class Schedule>
  TimerId track(Schedule schedule) {
    auto id = std::make_shared<TimerId>(0);
    *id = schedule([pending = pending_, id] { pending->erase(*id); });
    pending_->insert(*id);
    return *id;
  }
  Loop& inner_;
  // Shared with the waits, which may outlive this counter when a test fails.
  std::shared_ptr<std::set<TimerId>> pending_ = std::make_shared<std::set<TimerId>>();
};

TEST_F(VisitorWindowTest, OnceTheLastGuestIsGoneNothingKeepsTicking) {
  auto visitorCalls = [&] {
    return callsOf("visitor_move").size() + callsOf("visitor_hit_rects").size() +
           callsOf("visitor_show").size();
  };
  WaitCounter counted(loop);
  guests.reset();
  guests = std::make_unique<VisitorWindow>(&visitorWin, parts->native, parts->api, parts->images,
                                           counted);
  serve("visitorAct", QJsonObject{{"gain", 1}});
  const QString slow = "https://img.kivomi.example/visitors/slow/sheet.png";
  pictures[slow] = shibaSheet();
  struct Case {
    const char* what;
    std::function<void()> visit;
  } cases[] = {
      {"walked out after a pat whose answer was still showing",
       [&] {
         arrive({visitor(1, "阿花", "豆豆"), visitor(2, "小林")});
         ASSERT_TRUE(runUntil(Phase::stay));
         const actor::BoxGeometry box = vw().boxOf(0);
         clickStage(QPointF(box.x + box.w / 2, box.y + box.h / 2));
         clickVcard("摸摸它");
         ASSERT_TRUE(vw().card().shown()) << "the answer shows";
         loop.advance(15500);  // the card is gone, the stay is not over
         ASSERT_TRUE(runUntil(Phase::off));
       }},
      {"revoked while walking in",
       [&] {
         arrive({visitor(1, "阿花", "豆豆")});
         loop.advance(500);
         ASSERT_EQ(vw().phase(), Phase::in);
         vw().revoke();
       }},
      {"revoked while the card's answer showed",
       [&] {
         arrive({visitor(1, "阿花", "豆豆")});
         ASSERT_TRUE(runUntil(Phase::stay));
         const actor::BoxGeometry box = vw().boxOf(0);
         clickStage(QPointF(box.x + box.w / 2, box.y + box.h / 2));
         clickVcard("送小红花");
         vw().revoke();
       }},
      {"revoked while its look loaded",
       [&] {
         held.insert(slow);
         arrive({visitor(1, "阿花", "豆豆", "home", slow)});
         vw().revoke();
         release(slow);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.visit();
    // The last tick of a frame loop under way may still come, and finds nobody.
    loop.advance(100);
    EXPECT_EQ(vw().phase(), Phase::off);
    EXPECT_FALSE(vw().windowShown());
    EXPECT_EQ(counted.pending(), 0u) << "a wait is left running";
    const size_t calls = visitorCalls();
    loop.advance(60000);
    EXPECT_EQ(visitorCalls(), calls) << "the hidden window still moves or reports";
  }
  guests.reset();  // before the counter it runs on
}

}  // namespace
}  // namespace kv::test
