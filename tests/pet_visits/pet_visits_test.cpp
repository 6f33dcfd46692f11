// Visits through the assembled pet: who walks in and when, what waits while it is quiet, the
// bubble and card of the visits that waited, visiting back, guests on trips and the greeting.
#include <QJsonArray>

#include "tests/pet_visits/visits_fixture.h"
#include "ui/interact.h"

namespace kv::test {
namespace {

using VisitsTest = VisitsFixture;

TEST_F(VisitsTest, AVisitorWalksInOnceADay) {
  // The first answer lists visits from before the start: they stay away.
  bootWith({{"visitors", QJsonArray{visitJson(1001, "早来的")}}});
  EXPECT_TRUE(arrivals().empty());

  // Twice in one answer, and again later the same day: once.
  syncWith({{"vcursor", 3},
            {"visitors", QJsonArray{visitJson(1002, "阿花", "豆豆"),
                                    visitJson(1002, "阿花", "豆豆"), visitJson(1003, "小林")}}});
  ASSERT_EQ(arrivals().size(), 1u);
  const QJsonObject a = arrivals().front();
  EXPECT_EQ(nicknames(a), (QStringList{"阿花", "小林"}));
  EXPECT_EQ(a.value("size").toString(), "medium");
  EXPECT_EQ(a.value("area").toObject().value("width").toDouble(), 1920);
  // The pet's centre on screen: window x, plus the box's x and half its width.
  EXPECT_EQ(a.value("petX").toDouble(), s().winX + 66 + 64);
  EXPECT_GE(bridge.callsOf("pet_work_area").size(), 2u) << "the area is asked anew first";

  loop.advance(3600 * 1000);
  syncWith({{"vcursor", 4}, {"visitors", QJsonArray{visitJson(1002, "阿花", "豆豆")}}});
  EXPECT_EQ(arrivals().size(), 1u);

  loop.setWall(loop.wallMs() + 24 * 3600 * 1000);
  syncWith({{"vcursor", 5}, {"visitors", QJsonArray{visitJson(1002, "阿花", "豆豆")}}});
  ASSERT_EQ(arrivals().size(), 2u);
  EXPECT_EQ(nicknames(arrivals().back()), QStringList{"阿花"});
}

// A flood in one answer: only the newest entries the day's record can hold are looked at, so
// nobody among them walks in twice; a flood held while quiet is bounded the same way.
TEST_F(VisitsTest, AFloodOfVisitsIsCappedToWhatTheDaysRecordHolds) {
  bootWith();
  QJsonArray many{visitJson(1002, "阿花")};
  for (int i = 0; i < 498; ++i) many.append(visitJson(20000 + i, QString("客%1").arg(i)));
  many.append(visitJson(1002, "阿花"));
  syncWith({{"visitors", many}});
  ASSERT_EQ(arrivals().size(), 1u);
  const QStringList names = nicknames(arrivals().front());
  EXPECT_EQ(names.size(), VISITOR_LIST_LIMIT);
  EXPECT_EQ(names.count("阿花"), 1);
  EXPECT_EQ(names.back(), "阿花");

  parts->sleep.setDnd(double(loop.wallMs() + 3600000));
  for (int round = 0; round < 3; ++round) {
    QJsonArray more;
    for (int i = 0; i < 150; ++i) more.append(visitJson(30000 + round * 150 + i, "又一位"));
    syncWith({{"visitors", more}});
  }
  EXPECT_EQ(parts->visits.heldVisits().size(), size_t(VISITOR_LIST_LIMIT));
}

// An account whose visit cursor is still 0 when the window starts: its first visit comes in.
TEST_F(VisitsTest, TheFirstVisitAfterACursorOfZeroComesIn) {
  bootWith({{"vcursor", 0}});
  syncWith({{"vcursor", 1}, {"visitors", QJsonArray{visitJson(1002, "阿花")}}});
  ASSERT_EQ(arrivals().size(), 1u);
  EXPECT_EQ(nicknames(arrivals().front()), QStringList{"阿花"});
}

TEST_F(VisitsTest, VisitsTurnedOffAreDroppedUnrecorded) {
  bootWith();
  prefs().set(Pref::Visitors, "0");
  syncWith({{"visitors", QJsonArray{visitJson(1002, "阿花")}}});
  EXPECT_TRUE(arrivals().empty());
  EXPECT_FALSE(prefs().text(Pref::VisitorSeen).has_value());

  // On again the same day: not taken for one who already came.
  prefs().set(Pref::Visitors, "1");
  syncWith({{"visitors", QJsonArray{visitJson(1002, "阿花")}}});
  EXPECT_EQ(arrivals().size(), 1u);
}

TEST_F(VisitsTest, VisitsHeldWhileQuietShowWhenThePetWakes) {
  bootWith();
  parts->sleep.setDnd(double(loop.wallMs() + 3600000));
  ASSERT_EQ(s().mode, PetMode::sleep);
  syncWith({{"visitors", QJsonArray{visitJson(1002, "阿花", "豆豆"), visitJson(1003, "小林")}}});
  // The same person again in a later answer of the day is not even admitted; a later visit
  // of one already held is held once.
  syncWith(
      {{"visitors", QJsonArray{visitJson(1004, "木木", "年糕"), visitJson(1005, "七七", "布丁"),
                               visitJson(1002, "阿花", "豆豆")}}});
  EXPECT_TRUE(arrivals().empty());
  EXPECT_EQ(parts->visits.heldVisits().size(), 4u);
  EXPECT_EQ(logLines("visitors held=").back(), "visitors held=4");
  EXPECT_FALSE(views().bubbleClass().contains("visits")) << "no bubble while it sleeps";

  parts->sleep.setDnd(0);
  loop.advance(50);
  ASSERT_TRUE(views().bubbleShown());
  EXPECT_EQ(views().bubbleClass(), "bubble visits");
  EXPECT_EQ(bubbleText("title"), "今天有 4 位来串门");
  EXPECT_EQ(bubbleText("sub"), "豆豆、小林、年糕…");
  EXPECT_EQ(bubbleText("count"), "4");
  EXPECT_GE(views().bubbleView()->findChild<QWidget*>("bubble")->width(), 210);
  loop.advance(60000);
  EXPECT_TRUE(views().bubbleShown()) << "no timer hides it";

  // A click lists them; they are forgotten then.
  views().bubbleClicked();
  settleCalls();
  EXPECT_FALSE(views().bubbleShown());
  const QStringList texts = cardTexts();
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_EQ(texts.front(), "今天来串门的");
  EXPECT_TRUE(texts.contains("豆豆 · 阿花"));
  EXPECT_TRUE(texts.contains("小林"));
  EXPECT_TRUE(texts.contains("看了你的小窝 · " + clock(1790000000)));
  EXPECT_EQ(texts.count("回访"), 4);
  EXPECT_EQ(texts.back(), "知道了");
  EXPECT_TRUE(parts->visits.heldVisits().empty());
  clickCard("知道了");
  EXPECT_FALSE(views().cardShown());
}

// Woken from the menu, the pet first says so; the visits that waited come after its answer
// instead of being swept away by it.
TEST_F(VisitsTest, VisitsHeldWhileQuietShowAfterThePetsAnswerWhenTheUserWakesIt) {
  bootWith();
  parts->sleep.setDnd(double(loop.wallMs() + 3600000));
  syncWith({{"visitors", QJsonArray{visitJson(1002, "阿花", "豆豆")}}});
  ASSERT_EQ(parts->visits.heldVisits().size(), 1u);
  serve("act", QJsonObject{{"effect", "woken"}});
  parts->care.wakeUp();
  settleCalls();
  EXPECT_EQ(bubbleText("text"), "嗯……醒啦");
  loop.advance(PetSleep::HELD_AFTER_WAKE_MS);
  ASSERT_TRUE(views().bubbleShown());
  EXPECT_EQ(views().bubbleClass(), "bubble visits");
  EXPECT_EQ(bubbleText("title"), "今天有 1 位来串门");
}

TEST_F(VisitsTest, HeldVisitsComeWhenHidingEndsAndGoWithANewBinding) {
  bootWith();
  bridge.answer("foreground_busy", true);
  loop.advance(5000);
  ASSERT_EQ(s().mode, PetMode::hide);
  syncWith({{"visitors", QJsonArray{visitJson(1002, "阿花", "豆豆")}}});
  EXPECT_EQ(parts->visits.heldVisits().size(), 1u);
  bridge.answer("foreground_busy", false);
  loop.advance(5000);
  EXPECT_EQ(views().bubbleClass(), "bubble visits");
  EXPECT_EQ(bubbleText("title"), "今天有 1 位来串门");
  EXPECT_EQ(bubbleText("count"), "1");

  // A new binding drops what waited for the old one.
  parts->views.hideBubble();
  bridge.answer("foreground_busy", true);
  loop.advance(5000);
  syncWith({{"visitors", QJsonArray{visitJson(1003, "小林")}}});
  ASSERT_EQ(parts->visits.heldVisits().size(), 2u) << "shown in the bubble, not yet listed";
  bridge.emitEvent("desktop-bound");
  loop.flush();
  EXPECT_TRUE(parts->visits.heldVisits().empty());
}

TEST_F(VisitsTest, RevisitOpensTheVisitorsPageOnThePhone) {
  bootWith();
  parts->sleep.setDnd(double(loop.wallMs() + 3600000));
  syncWith({{"visitors", QJsonArray{visitJson(1002, "阿花", "豆豆"), visitJson(1003, "小林")}}});
  parts->visits.showVisits();
  clickCard("回访");
  ASSERT_EQ(requests("notice/openOnPhone").size(), 1u);
  EXPECT_EQ(body(requests("notice/openOnPhone").back()).value("id").toString(), "u1002");
  EXPECT_FALSE(views().cardShown());
  EXPECT_EQ(bubbleText("text"), "已发到你的手机 ✓");
  loop.advance(1799);
  EXPECT_TRUE(views().bubbleShown());
  loop.advance(1);
  EXPECT_FALSE(views().bubbleShown());

  refuse("notice/openOnPhone", "手机不在线");
  parts->visits.showVisits();  // empty now, but still a card with its header
  parts->visits.revisit(1003);
  settleCalls();
  EXPECT_EQ(bubbleText("text"), "手机不在线");
  EXPECT_TRUE(views().cardShown()) << "the card stays for another try";
  loop.advance(2199);
  EXPECT_TRUE(views().bubbleShown());
  loop.advance(1);
  EXPECT_FALSE(views().bubbleShown());
}

TEST_F(VisitsTest, GuestsComeOnceEachAndAreHeldAllWhileQuiet) {
  bootWith();
  const double later = nowS() + 600;
  syncWith({{"guests", QJsonArray{guestJson(7, 1002, "阿花", "豆豆", later),
                                  guestJson(8, 1003, "小林", "可乐", nowS() - 1)}}});
  ASSERT_EQ(arrivals().size(), 1u);
  const QJsonObject v = arrivals().front().value("visitors").toArray().first().toObject();
  EXPECT_EQ(v.value("kind").toString(), "trip");
  EXPECT_EQ(v.value("trip_id").toDouble(), 7);
  EXPECT_EQ(v.value("stay_until").toDouble(), later);
  EXPECT_EQ(v.value("target_pet_name").toString(), "团子");
  EXPECT_EQ(v.value("phrases").toArray().size(), 2);
  EXPECT_EQ(v.value("pet").toObject().value("name").toString(), "豆豆");
  // The ended one is dropped for good.
  EXPECT_EQ(parts->visits.shownGuests(), (std::set<qint64>{7}));

  // Again in the next answer: not again. Not limited to once a day either.
  syncWith({{"guests", QJsonArray{guestJson(7, 1002, "阿花", "豆豆", later),
                                  guestJson(9, 1002, "阿花", "豆豆", later)}}});
  ASSERT_EQ(arrivals().size(), 2u);
  EXPECT_EQ(arrivals().back().value("visitors").toArray().size(), 1);

  // Two trips while quiet are both held, even of one friend.
  parts->sleep.setDnd(double(loop.wallMs() + 3600000));
  syncWith({{"guests", QJsonArray{guestJson(10, 1002, "阿花", "豆豆", later),
                                  guestJson(11, 1002, "阿花", "豆豆", later)}}});
  EXPECT_EQ(parts->visits.heldVisits().size(), 2u);

  // Turned off: marked as shown all the same.
  prefs().set(Pref::Visitors, "0");
  syncWith({{"guests", QJsonArray{guestJson(12, 1004, "木木", "年糕", later)}}});
  EXPECT_EQ(parts->visits.heldVisits().size(), 2u);
  EXPECT_TRUE(parts->visits.shownGuests().count(12));
}

TEST_F(VisitsTest, TheGreetingTurnsAnAwakePetOnly) {
  bootWith();
  const double centre = s().winX + 66 + 64;
  pet().face(1);
  bridge.emitEvent("visitor-greet", QJsonObject{{"x", centre - 200}});
  loop.flush();
  EXPECT_EQ(pet().actor().dir(), -1);
  EXPECT_EQ(s().mode, PetMode::react);
  bridge.emitEvent("visitor-greet", QJsonObject{{"x", centre}});
  loop.flush();
  EXPECT_EQ(pet().actor().dir(), 1) << "at its centre counts as to the right";

  parts->sleep.setDnd(double(loop.wallMs() + 3600000));
  ASSERT_EQ(s().mode, PetMode::sleep);
  bridge.emitEvent("visitor-greet", QJsonObject{{"x", centre - 200}});
  loop.flush();
  EXPECT_EQ(s().mode, PetMode::sleep);
  EXPECT_EQ(pet().actor().dir(), 1);
}

// While guests are on screen the visitor window hears where the pet and its bubble or card lie
// on screen, as they change, so that it gives them the clicks there; at other times the pet
// says nothing.
TEST_F(VisitsTest, WhileGuestsAreOnScreenThePetSaysWhereItLies) {
  bootWith();
  const auto places = [&] {
    std::vector<QJsonObject> out;
    for (const auto& [name, payload] : bridge.events)
      if (name == "pet-place") out.push_back(payload.toObject());
    return out;
  };
  const auto rect = [](const QJsonValue& v) {
    const QJsonObject o = v.toObject();
    return QRectF(o.value("x").toDouble(), o.value("y").toDouble(), o.value("w").toDouble(),
                  o.value("h").toDouble());
  };
  pet().standAt(900);
  loop.advance(200);
  EXPECT_TRUE(places().empty()) << "nobody on screen to tell";

  bridge.emitEvent("visitor-present", QJsonObject{{"present", true}});
  loop.advance(200);
  ASSERT_EQ(places().size(), 1u);
  const double m = PetWindow::HIT_MARGIN;
  EXPECT_EQ(rect(places().back().value("pet")),
            QRectF(900 + pet().boxX() - m, s().winY + pet().boxY() - m, pet().boxW() + 2 * m,
                   pet().boxH() + m));
  EXPECT_TRUE(places().back().value("views").toArray().isEmpty());
  EXPECT_FALSE(places().back().value("away").toBool());

  views().showHint("在这儿");
  loop.advance(200);
  ASSERT_EQ(places().size(), 2u) << "once for the change, not once a frame";
  const QJsonArray shown = places().back().value("views").toArray();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(rect(shown.at(0)), views().shownRects().at(0).translated(pet().windowX(), s().winY));

  bridge.emitEvent("visitor-present", QJsonObject{{"present", false}});
  loop.advance(50);
  views().hideBubble();
  pet().standAt(700);
  loop.advance(200);
  EXPECT_EQ(places().size(), 2u) << "they have gone";
}

}  // namespace
}  // namespace kv::test
