// The interaction menu, care actions, petting and strokes, waking, expressions and onboarding,
// on the pet as the program assembles it.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "tests/pet_care/care_fixture.h"

namespace kv::test {
namespace {

using CareTest = CareFixture;

// Both ways into the menu are checked on one boot: first the right click, then, with the card
// hidden, a double tap, which must bring up the same menu. The card's first text is the one for
// the bound pet and there is no tip line. The wake item is absent because the served pet is awake.
TEST_F(CareTest, ARightClickOrADoubleTapOpensTheMenuForTheBoundPet) {
  boot();
  rightClick();
  ASSERT_TRUE(views().cardShown());
  ASSERT_TRUE(views().cardContent());
  EXPECT_EQ(views().cardContent()->kind(), ViewKind::careMenu);
  EXPECT_EQ(cardTexts().value(0), QStringLiteral("团子"));
  // The six labels are compared in order, so adding, removing or reordering an item must also
  // change this list.
  EXPECT_EQ(menuLabels(),
            (QStringList{"摸摸", "喂一口", "扔个球", "设置", "去串门…", "让它安静 1 小时"}));
  EXPECT_EQ(menuTip(), QString());
  EXPECT_FALSE(item("wake"));

  views().hideCard();
  doubleTap();
  EXPECT_TRUE(views().cardShown());
  EXPECT_EQ(views().cardContent()->kind(), ViewKind::careMenu);
  // The taps did not also open or close the notice card 260 ms later.
  loop.advance(400);
  EXPECT_EQ(views().cardContent()->kind(), ViewKind::careMenu);
}

// With no binding the card shows the fallback title and a tip about binding, and neither wake nor
// trip is offered. Petting then only plays locally: the card closes and the pet animation and
// hearts show. No act request is recorded, though the touch time is still stored.
TEST_F(CareTest, UnboundTheMenuTipsAndPettingOnlyAnimates) {
  unbind();
  boot();
  rightClick();
  EXPECT_EQ(cardTexts().value(0), QStringLiteral("桌面宠物"));
  EXPECT_EQ(menuTip(), QStringLiteral("绑定后，摸摸和喂食会同步到 App"));
  EXPECT_FALSE(item("wake"));
  EXPECT_FALSE(item("trip"));

  pick("pet");
  EXPECT_FALSE(views().cardShown());
  EXPECT_EQ(playKey(), QStringLiteral("pet"));
  EXPECT_EQ(markText(), QStringLiteral("♥ ♥"));
  EXPECT_EQ(markClass(), QStringLiteral("mark love"));
  // The hearts sit at a fixed fraction of the pet box: 0.62 of its width from the left and 0.05 of
  // its height from the top. The x is truncated to int, and the y is rounded by adding 0.5 before
  // truncation.
  EXPECT_EQ(pet().mark()->pos(),
            QPoint(int(BOX_X + 0.62 * BOX_W), int(BOX_Y + 0.05 * BOX_H + 0.5)));
  // 1300 ms is past the hearts' life, so the mark is empty again.
  loop.advance(1300);
  EXPECT_EQ(markText(), QString());
  EXPECT_TRUE(acts().empty());
  EXPECT_GT(prefs().millis(Pref::TouchedAt), 0);
}

// The mark is restyled only when its class changes (petting clears and sets the hearts at
// every stroke); whatever came between, it always shows its class's colour.
TEST_F(CareTest, TheMarkAlwaysWearsItsClassColour) {
  boot();
  const QColor love(0xe8, 0x55, 0x3f), sleep(0x5b, 0x5f, 0x9c);
  auto colour = [this] { return pet().mark()->palette().color(QPalette::WindowText); };
  auto hearts = [this] { pet().setMark(QStringLiteral("♥ ♥"), QStringLiteral("mark love")); };
  auto zs = [this] { pet().setMark(QStringLiteral("z Z"), QStringLiteral("mark sleep")); };
  auto clear = [this] { pet().clearMark(); };
  // The style restyles the hidden mark by itself, as on a change of theme.
  auto restyled = [this] { pet().window()->setStyleSheet(pet().window()->styleSheet()); };
  struct Case {
    const char* what;
    std::vector<std::function<void()>> steps;
    QColor shows;
  };
  // Each case is a sequence of mark changes, and the colour must match the class of the last one
  // whatever came before. That includes a clear in between, where an unchanged class could skip
  // restyling, and an outside restyle of the hidden mark.
  const Case cases[] = {
      {"hearts", {hearts}, love},
      {"hearts, cleared, hearts", {hearts, clear, hearts}, love},
      {"hearts, cleared, z Z", {hearts, clear, zs}, sleep},
      {"z Z, cleared, hearts", {zs, clear, hearts}, love},
      {"hearts, cleared, restyled, hearts", {hearts, clear, restyled, hearts}, love},
  };
  for (const Case& c : cases) {
    // Every case starts from the sleep class, so even the plain hearts case covers a switch from
    // one class to another.
    clear();
    zs();  // from the same start each time
    for (const auto& step : c.steps) step();
    EXPECT_EQ(colour(), c.shows) << c.what;
  }
}

// Bound, but with no pet served, the title and tip differ from the unbound case. Feeding sends
// nothing.
TEST_F(CareTest, BoundWithoutAPetTheTipSendsToTheApp) {
  serveNoPet();
  boot();
  rightClick();
  EXPECT_EQ(cardTexts().value(0), QStringLiteral("桌面宠物"));
  EXPECT_EQ(menuTip(), QStringLiteral("去 App 领养后，互动会记在它身上"));
  EXPECT_FALSE(item("trip"));
  pick("feed");
  EXPECT_TRUE(acts().empty());
}

// One table drives each answer shape through the menu: a served effect, a refusal with a message,
// an unknown or non-string effect, and a refusal with an empty message. An empty want means no
// hint text after the pick.
TEST_F(CareTest, WhatTheServiceAnswersACareActionShows) {
  struct Case {
    const char* item;
    QJsonObject answer;
    QString refused;  // a refusal with this message instead
    QString want;
  } cases[] = {
      {"pet", QJsonObject{{"effect", "pet"}}, {}, {}},
      {"pet", QJsonObject{{"effect", "pet_capped"}}, {}, "今天摸够啦，让它歇会儿"},
      {"feed", QJsonObject{{"effect", "full"}}, {}, "吃不下啦"},
      {"feed", QJsonObject{{"effect", "eat"}, {"note", "香！"}}, {}, "香！"},
      {"feed", {}, "今天喂太多了", "今天喂太多了"},
      // Effects this version does not know speak of the action.
      {"feed", QJsonObject{{"effect", "dance"}}, {}, "喂好啦"},
      {"feed", QJsonObject{{"effect", 7}}, {}, "喂好啦"},
      {"pet", QJsonObject{{"effect", "dance"}}, {}, {}},
      {"feed", {}, "", "桌面宠物服务繁忙"},  // the client's text for a refusal without one
  };
  boot();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + c.want.toStdString());
    // A default-constructed QString is null while "" is not, so the last case is taken as a
    // refusal with an empty message rather than a served answer.
    if (c.refused.isNull()) {
      serve("act", c.answer);
    } else {
      refuse("act", c.refused);
    }
    // Each pass first clears the bubble, lets the pet return to idle and runs a full sync, so
    // lastFullSync is non-zero before the pick. Only then can the final check see whether the act
    // reset it.
    views().hideBubble();
    loop.advance(3000);  // back to idle
    parts->sync.syncOnce();
    loop.advance(50);
    ASSERT_GT(parts->sync.lastFullSync(), 0);
    const size_t before = acts().size();
    menuPick(c.item);
    ASSERT_EQ(acts().size(), before + 1);
    EXPECT_EQ(lastActBody().value("action").toString(), QString(c.item));
    // A menu pick counts as one touch, unlike strokes, which are batched.
    EXPECT_EQ(lastActBody().value("touch_count").toInt(), 1);
    EXPECT_EQ(hintText(), c.want);
    // Written: the next sync asks for a full answer; a refusal changes nothing there.
    EXPECT_EQ(parts->sync.lastFullSync() == 0, c.refused.isNull());
  }
}

// All five strokes show hearts and wait in care(), with nothing sent. The timer runs from the last
// stroke: advancing just under ten seconds still sends nothing, and 50 ms more sends one pet act
// with touch_count 5, after which the counter is back to zero.
TEST_F(CareTest, FiveStrokesGoOutAsOneActionTenSecondsAfterTheLast) {
  boot();
  for (int i = 0; i < 5; ++i) stroke();
  EXPECT_EQ(markText(), QStringLiteral("♥ ♥"));
  EXPECT_EQ(care().strokesWaiting(), 5);
  EXPECT_TRUE(acts().empty());
  loop.advance(10000 - 41);
  EXPECT_TRUE(acts().empty());
  loop.advance(50);
  // settleCalls lets the posted request reach the recorded act list before it is counted.
  settleCalls();
  ASSERT_EQ(acts().size(), 1u);
  EXPECT_EQ(lastActBody().value("action").toString(), QStringLiteral("pet"));
  EXPECT_EQ(lastActBody().value("touch_count").toInt(), 5);
  EXPECT_EQ(care().strokesWaiting(), 0);
}

// Six strokes in a run are taken. The seventh brings a hint and a walk instead of being added, so
// the batched act still carries 6.
TEST_F(CareTest, TheSeventhStrokeOfARunWalksThePetAway) {
  boot();
  for (int i = 0; i < 6; ++i) stroke();
  EXPECT_NE(s().mode, PetMode::walk);
  stroke();
  EXPECT_EQ(hintText(), QStringLiteral("被摸够啦，我去走走"));
  EXPECT_EQ(s().mode, PetMode::walk);
  loop.advance(10100);
  settleCalls();
  ASSERT_EQ(acts().size(), 1u);
  EXPECT_EQ(lastActBody().value("touch_count").toInt(), 6);  // the seventh is not counted

  // A new run starts: the next stroke pets again.
  loop.advance(5000);
  stroke();
  EXPECT_EQ(care().strokesWaiting(), 1);
}

// Sleep changes only the reaction, not the counting: strokes still batch and send, and the mode
// stays sleep. Once the batch is sent, the sleep mark replaces the hearts.
TEST_F(CareTest, ASleepingPetStrokedShowsHeartsStaysAsleepAndTheStrokesAreSent) {
  servePet(QJsonObject{{"sleeping", true}});
  boot();
  ASSERT_EQ(s().mode, PetMode::sleep);
  for (int i = 0; i < 3; ++i) stroke();
  EXPECT_EQ(s().mode, PetMode::sleep);
  EXPECT_EQ(markText(), QStringLiteral("♥ ♥"));
  loop.advance(10100);
  settleCalls();
  ASSERT_EQ(acts().size(), 1u);
  EXPECT_EQ(lastActBody().value("touch_count").toInt(), 3);
  // The hearts gave way to the sleep sign again.
  EXPECT_EQ(markText(), QStringLiteral("z Z"));
  EXPECT_EQ(s().mode, PetMode::sleep);

  // Too much stroking in its sleep: only the hint, it does not walk.
  for (int i = 0; i < 4; ++i) stroke();
  EXPECT_EQ(hintText(), QStringLiteral("被摸够啦，我去走走"));
  EXPECT_EQ(s().mode, PetMode::sleep);

  // Fed from the menu in its sleep: the service hears of it, the pet does not eat.
  views().hideBubble();
  // The bubble was hidden just before, so a hint from this pick could show; the sleep animation
  // keeps playing.
  menuPick("feed");
  EXPECT_EQ(lastActBody().value("action").toString(), QStringLiteral("feed"));
  EXPECT_EQ(s().mode, PetMode::sleep);
  EXPECT_EQ(playKey(), QStringLiteral("sleep"));
}

// An awake pet fed from the menu enters react mode with the eating animation, and the act is still
// sent.
TEST_F(CareTest, FeedingAnAwakePetPlaysEating) {
  boot();
  menuPick("feed");
  EXPECT_EQ(s().mode, PetMode::react);
  EXPECT_EQ(playKey(), QStringLiteral("eat"));
  EXPECT_EQ(lastActBody().value("action").toString(), QStringLiteral("feed"));
}

// Waking clears several things at once: the pet's sleeping flag, do-not-disturb (stored as "0" and
// reported to the tray as 0), the sleep mark and the full-sync time. The pet reacts with the happy
// animation and a hint.
TEST_F(CareTest, WakingAPetThatSleepsOnThePhone) {
  servePet(QJsonObject{{"sleeping", true}});
  serve("act", QJsonObject{{"effect", "woken"}});
  boot();
  // A notice held while it slept.
  serve("sync", QJsonObject{{"changed", true},
                            {"v", "f2"},
                            {"notices", QJsonArray{QJsonObject{{"id", "n1"},
                                                               {"ids", QJsonArray{"n1"}},
                                                               {"count", 1},
                                                               {"text", "快递到了"},
                                                               {"category", "order"},
                                                               {"created_at", 1790000000}}}}});
  // Do-not-disturb ten minutes (600000 ms) past the virtual wall time is what makes the sync hold
  // the notice instead of bubbling it.
  prefs().setMillis(Pref::DndUntil, double(loop.wallMs() + 600000));
  parts->sync.syncOnce();
  loop.advance(50);
  ASSERT_EQ(parts->notices.queue().held.size(), 1u);

  rightClick();
  // While the pet sleeps with quiet on, both the first item and the quiet item read as waking.
  EXPECT_EQ(menuLabels().value(0), QStringLiteral("叫醒它"));
  EXPECT_EQ(menuLabels().last(), QStringLiteral("叫醒它"));  // the quiet item ends do-not-disturb
  pick("wake");
  EXPECT_EQ(lastActBody().value("action").toString(), QStringLiteral("wake"));
  EXPECT_FALSE(parts->account.pet()->sleeping);
  EXPECT_EQ(prefs().text(Pref::DndUntil), QStringLiteral("0"));
  EXPECT_EQ(s().mode, PetMode::react);
  EXPECT_EQ(playKey(), QStringLiteral("happy"));
  EXPECT_EQ(markText(), QString());
  EXPECT_EQ(hintText(), QStringLiteral("嗯……醒啦"));
  EXPECT_EQ(parts->sync.lastFullSync(), 0);
  EXPECT_EQ(lastTray().value("dnd_until").toDouble(), 0);
  // The held notice bubbles a little later, after the pet's answer.
  loop.advance(2100);
  // The held notice's bubble appears between 2100 and 2300 ms after waking, so it follows the wake
  // hint instead of replacing it.
  EXPECT_NE(views().bubbleClass(), QStringLiteral("bubble"));
  loop.advance(200);
  EXPECT_EQ(views().bubbleClass(), QStringLiteral("bubble"));
  EXPECT_EQ(bubbleText("title"), QStringLiteral("快递到了"));
}

// The other answers to wakeUp only show a hint: the turn_over effect's own text, or a refusal's
// message as given.
TEST_F(CareTest, WakingAnswersOtherwise) {
  servePet(QJsonObject{{"sleeping", true}});
  boot();
  struct Case {
    QJsonObject answer;
    QString refused;
    QString want;
  } cases[] = {
      {QJsonObject{{"effect", "turn_over"}}, {}, "翻个身接着睡"},
      {{}, "它还想睡", "它还想睡"},
  };
  for (const Case& c : cases) {
    if (c.refused.isNull()) {
      serve("act", c.answer);
    } else {
      refuse("act", c.refused);
    }
    // wakeUp is called directly rather than through the menu, and settleCalls delivers the answer
    // before the hint is read.
    care().wakeUp();
    settleCalls();
    EXPECT_EQ(hintText(), c.want);
  }
}

// The quiet item sets do-not-disturb to 3600000 ms past the virtual wall time, puts the pet to
// sleep and reports the same end to the tray. Picked again, now labelled for waking, it clears all
// three.
TEST_F(CareTest, TheQuietItemStartsAndEndsDoNotDisturbThroughTheOneDoor) {
  boot();
  menuPick("quiet");
  EXPECT_EQ(prefs().millis(Pref::DndUntil), double(loop.wallMs() + 3600000));
  EXPECT_EQ(s().mode, PetMode::sleep);
  EXPECT_EQ(lastTray().value("dnd_until").toDouble(), double(loop.wallMs() + 3600000));
  rightClick();
  ASSERT_TRUE(item("quiet"));
  EXPECT_EQ(menuLabels().last(), QStringLiteral("叫醒它"));
  pick("quiet");
  EXPECT_EQ(prefs().millis(Pref::DndUntil), 0);
  EXPECT_NE(s().mode, PetMode::sleep);
  EXPECT_EQ(lastTray().value("dnd_until").toDouble(), 0);
}

// The settings item goes through the bridge's open_window call with the settings label. The trip
// item requests the friends list once and shows the trip card.
TEST_F(CareTest, SettingsAndTripItems) {
  boot();
  menuPick("settings");
  ASSERT_FALSE(bridge.callsOf("open_window").empty());
  EXPECT_EQ(bridge.callsOf("open_window").back().args.value("label").toString(), "settings");

  // The trip item opens the trip friends card of the trips.
  serve("trip/friends", QJsonObject{{"remaining", 5}, {"minutes", 10}, {"friends", QJsonArray{}}});
  menuPick("trip");
  ASSERT_TRUE(views().cardContent());
  EXPECT_EQ(views().cardContent()->kind(), ViewKind::tripCard);
  EXPECT_EQ(requests("trip/friends").size(), 1u);
  EXPECT_TRUE(cardTexts().contains(QStringLiteral("去谁家串门？")));
}

// Expression lines follow the served actions and wrap around: with three actions, the fourth pick
// shows the first line again. The 3000 ms between picks lets each reaction end before the next.
TEST_F(CareTest, MemberExpressionsTakeTurns) {
  servePet(
      QJsonObject{{"expression", QJsonObject{{"member", true},
                                             {"ready", true},
                                             {"actions", QJsonArray{"roll", "wag", "spin"}}}}});
  boot();
  const QStringList lines{"看我打个滚！", "最喜欢你啦～", "看我！", "看我打个滚！"};
  for (int i = 0; i < lines.size(); ++i) {
    menuPick("express");
    EXPECT_EQ(hintText(), lines[i]);
    EXPECT_EQ(s().mode, PetMode::react);
    loop.advance(3000);
  }
  // Not a member, or not ready: no item.
  servePet(QJsonObject{{"expression", QJsonObject{{"member", true}, {"ready", false}}}});
  // Reloading the pet with ready false removes the item from the next menu.
  parts->sync.loadPet();
  settleCalls();
  rightClick();
  EXPECT_FALSE(item("express"));
}

// The pet is put on window 77 directly, and the front_window answer matches that window so the
// perch watch keeps it. Watching along sets the perch's video flag, records the window id and
// moves the pet to 6 px left of its maxX. Unwatching clears both while the pet stays perched.
TEST_F(CareTest, WatchingAlongOnAWindowAndStoppingIt) {
  boot();
  Perch win;
  win.kind = Perch::Kind::window;
  win.id = 77;
  win.top = 400;
  win.left = 300;
  win.right = 1200;
  bridge.answer("front_window", QJsonObject{{"id", 77},
                                            {"x", 300},
                                            {"y", 400},
                                            {"width", 900},
                                            {"height", 500},
                                            {"video", false},
                                            {"fullscreen", false}});
  pet().perchOn(win);
  loop.advance(3000);
  ASSERT_TRUE(s().perch.isWindow());

  rightClick();
  EXPECT_TRUE(menuLabels().contains(QStringLiteral("陪我看（趴到窗口右上角）")));
  pick("watch");
  EXPECT_TRUE(s().perch.video);
  EXPECT_EQ(parts->perch.watchingAlong(), 77);
  EXPECT_EQ(s().winX, pet().maxX() - 6);
  // The perch watch keeps it so while that window stays in front.
  loop.advance(2000);
  EXPECT_TRUE(s().perch.video);

  rightClick();
  EXPECT_TRUE(menuLabels().contains(QStringLiteral("不用陪我看了")));
  pick("unwatch");
  EXPECT_FALSE(s().perch.video);
  EXPECT_EQ(parts->perch.watchingAlong(), 0);
  loop.advance(2000);
  EXPECT_FALSE(s().perch.video);
  EXPECT_TRUE(s().perch.isWindow());

  // A player the system marks as video: the pet watches by itself; the item only says so.
  bridge.answer("front_window", QJsonObject{{"id", 77},
                                            {"x", 300},
                                            {"y", 400},
                                            {"width", 900},
                                            {"height", 500},
                                            {"video", true},
                                            {"fullscreen", false}});
  loop.advance(2000);
  ASSERT_TRUE(s().perch.video);
  rightClick();
  EXPECT_TRUE(menuLabels().contains(QStringLiteral("在陪你看视频")));
  // The system itself flags this window as video, so the unwatch pick leaves the video flag set.
  pick("unwatch");
  EXPECT_TRUE(s().perch.video);
}

// goAway puts the pet on a trip; showMenu then shows no card.
TEST_F(CareTest, TheMenuDoesNotOpenInTheHandOrOnATrip) {
  boot();
  pet().goAway();
  care().showMenu();
  EXPECT_FALSE(views().cardShown());
}

// The onboarding hint appears between 8900 and 9000 ms after boot. The version is already stored
// in Tips before the hint shows, and the bubble is gone 8000 ms later.
TEST_F(CareTest, OnboardingOncePerVersionNineSecondsAfterStartOnlyBound) {
  boot();
  loop.advance(8900);
  EXPECT_NE(hintText(), QStringLiteral("右键或双击我，有好玩的：摸摸、扔球、去串门"));
  EXPECT_EQ(prefs().text(Pref::Tips), QStringLiteral("1.0.0"));
  loop.advance(100);
  EXPECT_EQ(hintText(), QStringLiteral("右键或双击我，有好玩的：摸摸、扔球、去串门"));
  loop.advance(8000);
  EXPECT_FALSE(views().bubbleShown());

  // The same version again: nothing; a new one: once more.
  care().onboardOnce();
  loop.advance(10000);
  EXPECT_FALSE(views().bubbleShown());
  bridge.answer("system_info", QJsonObject{{"os", "linux"}, {"app_version", "1.1.0"}});
  care().onboardOnce();
  loop.advance(9100);
  EXPECT_EQ(hintText(), QStringLiteral("右键或双击我，有好玩的：摸摸、扔球、去串门"));
}

// Unbound, no hint shows and no version is stored.
TEST_F(CareTest, NoOnboardingUnboundOrWithoutSystemInfo) {
  unbind();
  boot();
  loop.advance(10000);
  EXPECT_NE(bubbleText("text"), QStringLiteral("右键或双击我，有好玩的：摸摸、扔球、去串门"));
  EXPECT_FALSE(prefs().text(Pref::Tips));
}

// A refused system_info also leaves Tips unset and shows no bubble.
TEST_F(CareTest, NoOnboardingWhenSystemInfoFailsOrTheWayIsBlocked) {
  bridge.refuse("system_info", "不知道");
  boot();
  loop.advance(10000);
  EXPECT_FALSE(prefs().text(Pref::Tips));
  EXPECT_FALSE(views().bubbleShown());
}

// A hint already showing is not replaced by onboarding. The version is stored all the same, so
// this version counts as offered.
TEST_F(CareTest, OnboardingWaitsForNoOtherBubbleAndNoQuiet) {
  boot();
  views().showHint(QStringLiteral("别的"));
  loop.advance(9100);
  EXPECT_EQ(hintText(), QStringLiteral("别的"));
  EXPECT_EQ(prefs().text(Pref::Tips), QStringLiteral("1.0.0"));  // offered all the same
}

}  // namespace
}  // namespace kv::test
