// The pet's own need bubbles on the assembled pet: which need, the service's word, the gaps and
// the day's limit, what keeps them away, and the bubble's button.
#include <gtest/gtest.h>

#include "tests/pet_care/care_fixture.h"

namespace kv::test {
namespace {

class NeedTest : public CareFixture {
 public:
  NeedTest() {
    serve("proactive", QJsonObject{{"allowed", true}});
    // Only a changed answer goes on to consider a need.
    serve("sync", QJsonObject{{"changed", true}, {"v", "f1"}});
  }
  size_t asked() const { return requests("proactive").size(); }
  QString askedKind() const {
    return asked() ? body(requests("proactive").back()).value("proactive_kind").toString()
                   : QString();
  }
  // The pet's needs change as a pet reload brings them.
  void needs(const QJsonArray& list) {
    servePet(QJsonObject{{"needs", list}});
    parts->sync.loadPet();
    settleCalls();
  }
  QString today() const { return todayKey(loop.wallMs()); }
};

TEST_F(NeedTest, HungerComesFirstWithItsButtonAndASadFace) {
  servePet(QJsonObject{{"needs", QJsonArray{"闷闷不乐", "饿了"}}});
  boot();  // the first sync bubbles nothing
  settleCalls();
  ASSERT_EQ(asked(), 1u);
  EXPECT_EQ(askedKind(), QStringLiteral("hungry_bowl"));
  EXPECT_EQ(views().bubbleClass(), QStringLiteral("bubble need"));
  EXPECT_EQ(bubbleText("title"), QStringLiteral("肚子有点饿了"));
  EXPECT_EQ(bubbleText("sub"), QStringLiteral("喂一口？还是等你回 App 喂"));
  EXPECT_EQ(bubbleText("hintBtn"), QStringLiteral("喂一口"));
  EXPECT_EQ(s().mode, PetMode::react);
  EXPECT_EQ(playKey(), QStringLiteral("sad"));
  EXPECT_EQ(prefs().text(Pref::NeedCount), today() + "|1");
  auto* view = static_cast<BubbleView*>(views().bubbleView());
  EXPECT_GE(view->box()->width(), 210);
  EXPECT_LE(view->box()->width(), 250);
  EXPECT_DOUBLE_EQ(views().bubbleBottom(), BOX_H + 16);

  clickBubble(true);
  EXPECT_NE(views().bubbleClass(), QStringLiteral("bubble need"));  // the feeding's answer shows
  EXPECT_EQ(lastActBody().value("action").toString(), QStringLiteral("feed"));
  EXPECT_EQ(playKey(), QStringLiteral("eat"));
}

TEST_F(NeedTest, AClickBesideTheButtonOnlyHidesAndTheBubbleGoesAfterTwentySeconds) {
  servePet(QJsonObject{{"needs", QJsonArray{"饿了"}}});
  boot();
  settleCalls();
  ASSERT_EQ(views().bubbleClass(), QStringLiteral("bubble need"));
  clickBubble(false);
  EXPECT_FALSE(views().bubbleShown());
  EXPECT_TRUE(acts().empty());

  // The next one, two hours later, stays for 20 s.
  loop.advance(2 * 3600000);
  settleCalls();
  ASSERT_EQ(views().bubbleClass(), QStringLiteral("bubble need"));
  loop.advance(19900);
  EXPECT_TRUE(views().bubbleShown());
  loop.advance(200);
  EXPECT_FALSE(views().bubbleShown());
}

TEST_F(NeedTest, BoredAndLonelyNeedsOfferABallAndAStroke) {
  boot();
  needs(QJsonArray{"闷闷不乐"});
  care().maybeNeedHint();
  settleCalls();
  EXPECT_EQ(askedKind(), QStringLiteral("want_walk"));
  EXPECT_EQ(bubbleText("hintBtn"), QStringLiteral("扔个球"));
  EXPECT_EQ(playKey(), QStringLiteral("idle"));
  clickBubble(true);
  EXPECT_TRUE(care().ball());
  EXPECT_EQ(s().mode, PetMode::fetch);
  pet().startIdle();

  // Lonely: last touched more than three hours ago.
  needs(QJsonArray{});
  prefs().setMillis(Pref::TouchedAt, double(loop.wallMs()));
  loop.advance(2 * 3600000 + 1);
  prefs().setMillis(Pref::TouchedAt, double(loop.wallMs() - 3 * 3600000 - 1));
  views().hideBubble();
  care().maybeNeedHint();
  settleCalls();
  EXPECT_EQ(askedKind(), QStringLiteral("want_walk"));
  EXPECT_EQ(bubbleText("title"), QStringLiteral("好久没摸摸我了"));
  EXPECT_EQ(bubbleText("hintBtn"), QStringLiteral("摸摸"));
  clickBubble(true);
  EXPECT_EQ(markText(), QStringLiteral("♥ ♥"));
}

TEST_F(NeedTest, ARefusedHintStillWaitsTwoHoursAndAnAllowedOneCounts) {
  serve("proactive", QJsonObject{{"allowed", false}});
  servePet(QJsonObject{{"needs", QJsonArray{"困了"}}});
  boot();
  settleCalls();
  ASSERT_EQ(asked(), 1u);
  EXPECT_FALSE(views().bubbleShown());
  EXPECT_FALSE(prefs().text(Pref::NeedCount));

  // Syncs keep bubbling nothing; none asks again within two hours.
  serve("proactive", QJsonObject{{"allowed", true}});
  loop.advance(2 * 3600000 - 1000);
  EXPECT_EQ(asked(), 1u);
  loop.advance(15000);
  settleCalls();
  EXPECT_EQ(asked(), 2u);
  EXPECT_EQ(views().bubbleClass(), QStringLiteral("bubble need"));
  EXPECT_EQ(bubbleText("title"), QStringLiteral("有点困了"));
  EXPECT_EQ(bubbleText("hintBtn"), QString());  // nothing to do but let it be
  EXPECT_EQ(prefs().text(Pref::NeedCount), today() + "|1");

  // A failed request is dropped the same way.
  cut("proactive");
  views().hideBubble();
  loop.advance(2 * 3600000 + 15000);
  settleCalls();
  EXPECT_EQ(asked(), 3u);
  EXPECT_FALSE(views().bubbleShown());
  EXPECT_EQ(prefs().text(Pref::NeedCount), today() + "|1");
}

TEST_F(NeedTest, ThreeADayAtMost) {
  boot();
  needs(QJsonArray{"饿了"});
  prefs().set(Pref::NeedCount, today() + "|3");
  care().maybeNeedHint();
  settleCalls();
  EXPECT_EQ(asked(), 0u);
  prefs().set(Pref::NeedCount, today() + "|2");
  care().maybeNeedHint();
  settleCalls();
  EXPECT_EQ(asked(), 1u);
  EXPECT_EQ(prefs().text(Pref::NeedCount), today() + "|3");
}

TEST_F(NeedTest, WhatKeepsANeedAway) {
  boot();
  needs(QJsonArray{"饿了"});
  struct Case {
    const char* what;
    std::function<void(NeedTest&)> block, unblock;
  } cases[] = {
      {"the switch off", [](NeedTest& t) { t.prefs().set(Pref::Need, "0"); },
       [](NeedTest& t) { t.prefs().set(Pref::Need, "1"); }},
      {"do-not-disturb",
       [](NeedTest& t) { t.parts->sleep.setDnd(double(t.loop.wallMs() + 60000)); },
       [](NeedTest& t) { t.parts->sleep.setDnd(0); }},
      {"asleep", [](NeedTest& t) { t.pet().sleep(); }, [](NeedTest& t) { t.pet().wake(); }},
      {"fetching", [](NeedTest& t) { t.care().throwBall(); },
       [](NeedTest& t) { t.pet().startIdle(); }},
      {"on a trip", [](NeedTest& t) { t.pet().goAway(); }, [](NeedTest& t) { t.pet().comeHome(); }},
      {"a notice bubble",
       [](NeedTest& t) {
         Notice n;
         n.id = "n1";
         n.ids = {"n1"};
         n.text = "快递到了";
         n.category = "order";
         t.views().showBubble({n});
       },
       [](NeedTest& t) { t.views().hideBubble(); }},
      {"a full-size bind hint",
       [](NeedTest& t) { t.views().showBindHint("标题", "说明", "去绑定"); },
       [](NeedTest& t) { t.views().hideBubble(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.block(*this);
    care().maybeNeedHint();
    settleCalls();
    EXPECT_EQ(asked(), 0u);
    c.unblock(*this);  // no time passes: no sync asks meanwhile
  }
  // A small bubble does not keep it away.
  views().showHint(QStringLiteral("小提示"));
  care().maybeNeedHint();
  settleCalls();
  EXPECT_EQ(asked(), 1u);
  EXPECT_EQ(views().bubbleClass(), QStringLiteral("bubble need"));
}

// Needs this version does not name, or that are no text at all, ask for nothing; a named one
// among them still speaks.
TEST_F(NeedTest, NeedKindsItDoesNotKnowAreLeftAlone) {
  boot();
  prefs().setMillis(Pref::TouchedAt, double(loop.wallMs()));  // not lonely
  needs(QJsonArray{"想出门", 5, QJsonValue(), QJsonObject{{"kind", "饿了"}}, "饿了啦", ""});
  care().maybeNeedHint();
  settleCalls();
  EXPECT_EQ(asked(), 0u);
  EXPECT_FALSE(views().bubbleShown());

  needs(QJsonArray{"想出门", 5, "闷闷不乐"});
  care().maybeNeedHint();
  settleCalls();
  EXPECT_EQ(bubbleText("hintBtn"), QStringLiteral("扔个球"));
}

TEST_F(NeedTest, NoNeedsWithoutABindingOrAPet) {
  unbind();
  servePet(QJsonObject{{"needs", QJsonArray{"饿了"}}});
  boot();
  care().maybeNeedHint();
  loop.advance(30000);
  EXPECT_EQ(asked(), 0u);
}

}  // namespace
}  // namespace kv::test
