/*
 * Drives PetPerch over a scripted bridge and a virtual clock, checking how the pet picks, follows,
 * keeps and falls from windows, watches video, judges monitors and hides behind a busy foreground.
 * The perch runs timed watches: a window watch that asks the bridge for the front window, or for
 * the window list when the perch is placed, and a screen watch that asks screen_locked and then
 * foreground_busy. Each test scripts those answers, then advances time or calls a watch directly,
 * and reads the pet's state, the recorded bridge calls and the hints the perch emits. Replies
 * arrive only as the loop is flushed, so the number of flushes decides how far a watch has got.
 */
#include "tests/pet_pointer/pet_fixture.h"

using namespace kv;
using kv::test::area;
using kv::test::win;

namespace {

// The fixture records each hint the perch emits, with its duration in ms, so tests can check both
// what was said and for how long.
class PerchTest : public test::PetFixture {
 public:
  PerchTest() {
    QObject::connect(perch, &PetPerch::hint,
                     [this](const QString& text, qint64 ms) { said.emplace_back(text, ms); });
  }
  void front(const QJsonValue& w) { bridge.answer("front_window", w); }
  // One perch watch with its replies delivered.
  void watch() {
    // A window watch makes bridge calls whose replies can lead to further calls. Three flushes let
    // it finish before the test reads state.
    perch->watchWindow();
    for (int i = 0; i < 3; ++i) loop.flush();
  }

  std::vector<std::pair<QString, qint64>> said;
};

// Watches run every 400 ms. At 800 ms two watches have seen window 3 but the candidate is too
// young, so nothing moves. At 1200 ms the third watch climbs it, and the pet lands with the soft
// impact's steps.
TEST_F(PerchTest, ANewFrontWindowIsClimbedAtTheThirdWatch) {
  front(win(3, 400, 300, 1000, 500));
  perch->start();
  loop.advance(800);  // two watches: a candidate, not yet 500 ms old
  EXPECT_FALSE(s().perch.isWindow());
  EXPECT_EQ(count("pet_move"), 0u);
  loop.advance(400);
  ASSERT_TRUE(s().perch.isWindow());
  EXPECT_EQ(s().perch.id, 3);
  EXPECT_FALSE(s().perch.placed);
  // The edge is higher than the pet: it is put there at once and reacts.
  EXPECT_EQ(lastMove()["x"].toDouble(), 800);
  EXPECT_EQ(lastMove()["y"].toDouble(), 4);
  EXPECT_EQ(s().mode, PetMode::react);
  EXPECT_EQ(pet->actor().play().key, "happy");
  EXPECT_EQ(pet->actor().landSteps(), engine::landSteps(engine::ImpactLevel::soft));

  // A lower window comes to the front: the pet drops down onto it.
  front(win(4, 200, 600, 1200, 400));
  // startIdle ends the react mode so that later watches may change the perch.
  pet->startIdle();
  loop.advance(1200);
  EXPECT_EQ(s().perch.id, 4);
  EXPECT_EQ(s().mode, PetMode::air);
  ASSERT_TRUE(s().body);
  // The drop height is the difference of the two window tops: 600 - 300 = 300.
  EXPECT_EQ(s().body->lift, 300);
}

// The front window alternates at every watch, so no candidate ever ages enough: over five seconds
// the pet neither perches nor moves.
TEST_F(PerchTest, QuickSwitchingBetweenWindowsNeverJumps) {
  int n = 0;
  bridge.on("front_window", [&n](const QJsonObject&) {
    return CallResult{true, n++ % 2 ? win(3, 400, 300, 1000, 500) : win(4, 300, 400, 900, 500), {}};
  });
  perch->start();
  loop.advance(5000);
  EXPECT_FALSE(s().perch.isWindow());
  EXPECT_EQ(count("pet_move"), 0u);
}

// Standing on window 3, the pet follows moves of up to 40 px, shifting its x by the same amount
// (800 + 40 = 840, 800 - 20 = 780) and staying at floorY. A 100 px move, a missing window, a
// maximized or full-screen one, or a small window in front makes it fall with exactly one 1800 ms
// hint.
TEST_F(PerchTest, TheWindowUnderThePetIsFollowedOrFallenFrom) {
  struct Case {
    const char* name;
    QJsonValue front;
    bool falls;
    double x;  // window x after a follow
  } cases[] = {
      {"unmoved", win(3, 400, 300, 1000, 500), false, 800},
      {"moved 40 px right", win(3, 440, 300, 1000, 500), false, 840},
      {"moved 30 px down and 20 left", win(3, 380, 330, 1000, 500), false, 780},
      {"moved 100 px", win(3, 500, 300, 1000, 500), true, 0},
      {"closed or minimized", QJsonValue(), true, 0},
      {"maximized", win(3, 0, 0, 1920, 1040), true, 0},
      {"full screen", win(3, 0, 0, 1920, 1080, false, true), true, 0},
      {"a small window in front", win(8, 100, 500, 150, 120), true, 0},
  };
  for (const Case& c : cases) {
    standOn(3, 300, 400, 1400);
    pet->standAt(800);
    parts->views.hideBubble();  // the last case's fall hint: a shown bubble is not replaced
    said.clear();
    // Clearing the recorded calls keeps earlier cases out of this one.
    bridge.clear();
    front(c.front);
    watch();
    EXPECT_EQ(s().mode == PetMode::air, c.falls) << c.name;
    EXPECT_EQ(!s().perch.isWindow(), c.falls) << c.name;
    if (c.falls) {
      ASSERT_EQ(said.size(), 1u) << c.name;
      EXPECT_EQ(said[0].first, "哎呀，掉下来了");
      EXPECT_EQ(said[0].second, 1800);
      ASSERT_TRUE(s().body);
      EXPECT_EQ(s().body->lift, 740 - 4);
    } else {
      EXPECT_EQ(s().winX, c.x) << c.name;
      EXPECT_EQ(s().winY, pet->floorY()) << c.name;
      EXPECT_TRUE(said.empty());
    }
  }
}

// The pet falls in each situation here, but no hint is said: while do-not-disturb is on, while a
// bubble shows, with the Perch switch off (then front_window is not even asked) and during a
// pauseUntil pause.
TEST_F(PerchTest, AFallSaysNothingWhenQuietOrABubbleShowsOrTheSwitchIsOff) {
  front(QJsonValue());

  prefs.set(Pref::DndUntil, QString::number(loop.wallMs() + 60000));
  standOn(3, 300, 400, 1400);
  watch();
  EXPECT_EQ(s().mode, PetMode::air);
  prefs.set(Pref::DndUntil, "0");

  pet->viewsShown(true, false, std::nullopt);
  standOn(3, 300, 400, 1400);
  watch();
  EXPECT_EQ(s().mode, PetMode::air);

  pet->viewsShown(false, false, std::nullopt);
  prefs.set(Pref::Perch, "0");
  standOn(3, 300, 400, 1400);
  bridge.clear();
  watch();
  EXPECT_EQ(s().mode, PetMode::air);
  EXPECT_EQ(count("front_window"), 0u);
  EXPECT_TRUE(said.empty());

  // A pause after a card that did not fit works like the switch.
  prefs.set(Pref::Perch, "1");
  perch->pauseUntil(double(loop.wallMs() + 60000));
  standOn(3, 300, 400, 1400);
  watch();
  EXPECT_EQ(s().mode, PetMode::air);
  EXPECT_TRUE(said.empty());
}

// A video window is climbed after three watches, and the pet lies idle at its right end, x 1400 -
// 66 - 128 - 6 = 1200, and refuses to walk.
TEST_F(PerchTest, AVideoPlayerIsWatchedLyingAtTheRightEnd) {
  front(win(3, 400, 300, 1000, 500, true));
  for (int i = 0; i < 3; ++i) {
    watch();
    loop.advance(400);
  }
  ASSERT_TRUE(s().perch.isWindow());
  EXPECT_TRUE(s().perch.video);
  EXPECT_EQ(lastMove()["x"].toDouble(), 1400 - 66 - 128 - 6);
  EXPECT_EQ(s().mode, PetMode::idle);
  EXPECT_EQ(pet->actor().play().key, "lie");
  pet->startWalk();  // no walking on a video perch
  EXPECT_EQ(s().mode, PetMode::idle);

  // Asked to watch along with an ordinary window: the mark moves the pet to the corner.
  front(win(3, 400, 300, 1000, 500, false));
  watch();
  EXPECT_FALSE(s().perch.video);
  // watchAlong marks window 3, so the next watch moves the pet from 700 to the same x, 1200, as in
  // the video case above.
  perch->watchAlong(3);
  pet->standAt(700);
  watch();
  EXPECT_TRUE(s().perch.video);
  EXPECT_EQ(s().winX, 1200);
  // Another window in front ends the watching along.
  front(win(5, 300, 500, 1000, 400));
  watch();
  EXPECT_EQ(perch->watchingAlong(), 0);
}

// A placed perch is checked against the window list, never the front window, and it is kept even
// with Perch off. It stays while window 5 is listed within 40 px of where it was, even behind
// others. It falls when the window moved 100 px, is not listed, is covered at the pet's feet, is
// full screen or lies on another monitor.
TEST_F(PerchTest, APlacedPerchIsKeptWhateverIsInFront) {
  front(win(4, 100, 100, 1500, 800));
  prefs.set(Pref::Perch, "0");
  struct Case {
    const char* name;
    QJsonArray list;
    bool falls;
    double x;
  } cases[] = {
      {"still there, behind others",
       {win(4, 1500, 100, 400, 300), win(5, 400, 300, 1000, 500)},
       false,
       800},
      {"moved 40 px", {win(5, 440, 300, 1000, 500)}, false, 840},
      {"moved 100 px", {win(5, 400, 400, 1000, 500)}, true, 0},
      {"gone", {win(4, 100, 100, 1500, 800)}, true, 0},
      {"covered at the feet", {win(9, 700, 200, 600, 400), win(5, 400, 300, 1000, 500)}, true, 0},
      {"full screen", {win(5, 0, 0, 1920, 1080, false, true)}, true, 0},
      {"moved onto another monitor", {win(5, 1950, 300, 1000, 500)}, true, 0},
  };
  for (const Case& c : cases) {
    // The last argument marks the perch as placed.
    standOn(5, 300, 400, 1400, true);
    pet->standAt(800);
    bridge.clear();
    bridge.answer("window_list", c.list);
    watch();
    EXPECT_EQ(count("front_window"), 0u) << c.name;
    EXPECT_EQ(s().mode == PetMode::air, c.falls) << c.name;
    if (!c.falls) {
      EXPECT_TRUE(s().perch.placed) << c.name;
      EXPECT_EQ(s().winX, c.x) << c.name;
    }
  }
  // A failed list changes nothing.
  standOn(5, 300, 400, 1400, true);
  bridge.refuse("window_list", "boom");
  watch();
  EXPECT_TRUE(s().perch.placed);
  EXPECT_EQ(s().mode, PetMode::idle);
}

// skipWindow keeps the pet off window 3 across four watches. A watch that sees no front window
// clears the skip, and the same window is then climbed after three watches.
TEST_F(PerchTest, LiftedOffAWindowThePetDoesNotClimbBackUntilAnotherCameToTheFront) {
  front(win(3, 400, 300, 1000, 500));
  perch->skipWindow(3);
  for (int i = 0; i < 4; ++i, loop.advance(400)) watch();
  EXPECT_FALSE(s().perch.isWindow());
  front(QJsonValue());
  watch();
  EXPECT_EQ(perch->skippedWindow(), 0);
  front(win(3, 400, 300, 1000, 500));
  for (int i = 0; i < 3; ++i, loop.advance(400)) watch();
  EXPECT_EQ(s().perch.id, 3);
}

// With the card open, or with the pet asleep, no window is climbed. A sleeping pet whose window
// disappears still falls.
TEST_F(PerchTest, NoJumpWhileAsleepOrWithTheCardOpenButFallsStill) {
  pet->viewsShown(false, true, std::nullopt);
  front(win(3, 400, 300, 1000, 500));
  for (int i = 0; i < 4; ++i, loop.advance(400)) watch();
  EXPECT_FALSE(s().perch.isWindow());
  pet->viewsShown(false, false, std::nullopt);
  pet->sleep();
  for (int i = 0; i < 4; ++i, loop.advance(400)) watch();
  EXPECT_FALSE(s().perch.isWindow());

  standOn(3, 300, 400, 1400);
  pet->sleep();
  front(QJsonValue());
  watch();
  EXPECT_EQ(s().mode, PetMode::air);
}

// A front_window reply read after a press began, or after a fetch started, leaves the perch as it
// was. So does a refused front_window call.
TEST_F(PerchTest, RepliesThatArriveAfterADragOrAModeChangeAreDropped) {
  front(QJsonValue());
  standOn(3, 300, 400, 1400);
  perch->watchWindow();
  pet->setPressed(true);
  loop.flush();
  EXPECT_TRUE(s().perch.isWindow());
  pet->setPressed(false);
  perch->watchWindow();
  pet->startFetch();
  loop.flush();
  EXPECT_TRUE(s().perch.isWindow());
  // A failing question does nothing either.
  pet->startIdle();
  bridge.refuse("front_window", "boom");
  watch();
  EXPECT_TRUE(s().perch.isWindow());
}

// The monitor is looked up 10 px below the window's top, at its middle: x 2100 + 1000 / 2 = 2600,
// y 300 + 10 = 310. The answered area lies to the right, and the pet enters it before climbing.
TEST_F(PerchTest, TheFrontWindowIsJudgedOnItsOwnMonitor) {
  const QJsonObject right = win(3, 2100, 300, 1000, 500);
  bridge.answer("monitor_area_at", area(1920, 0, 2560, 1400));
  front(right);
  for (int i = 0; i < 3; ++i, loop.advance(400)) watch();
  ASSERT_TRUE(s().perch.isWindow());
  EXPECT_EQ(s().area.x, 1920);  // the pet changed monitor with the window
  EXPECT_EQ(s().area.width, 2560);
  const auto asked = callsOf("monitor_area_at");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].args["x"].toDouble(), 2600);
  EXPECT_EQ(asked[0].args["y"].toDouble(), 310);

  // Without an answer the current area decides: the window's middle lies beyond it.
  pet->enterArea(WorkArea{0, 0, 1920, 1040, 1, "m"});
  placeOnFloor(800);
  // Whether monitor_area_at fails or returns nothing, the current area from 0 to 1920 is used. The
  // window's middle at 2600 lies outside it, so the pet neither climbs nor changes area.
  for (const char* how : {"fail", "none"}) {
    if (QLatin1String(how) == QLatin1String("fail")) {
      bridge.refuse("monitor_area_at", "boom");
    } else {
      bridge.answer("monitor_area_at", QJsonValue());
    }
    for (int i = 0; i < 4; ++i, loop.advance(400)) watch();
    EXPECT_FALSE(s().perch.isWindow()) << how;
    EXPECT_EQ(s().area.x, 0) << how;
  }
}

// A zero-size window is not climbed. A huge one is clipped to the area, 0 to 1920. In an area left
// of the primary the edge keeps its negative coordinates, -1500 to -1500 + 900 = -600. The pet's x
// stays within minX and maxX.
TEST_F(PerchTest, OddWindowFramesDegradeToTheFloorOrAClippedEdge) {
  struct Case {
    const char* name;
    WorkArea area;
    QJsonObject front;
    bool perches;
    double left, right;
  } cases[] = {
      {"zero size", {0, 0, 1920, 1040}, win(3, 500, 300, 0, 0), false, 0, 0},
      {"huge", {0, 0, 1920, 1040}, win(3, -1e9, 300, 2e9, 1e9), true, 0, 1920},
      {"left of the primary",
       {-1920, 0, 1920, 1040},
       win(3, -1500, 400, 900, 400),
       true,
       -1500,
       -600},
  };
  for (const Case& c : cases) {
    pet->enterArea(c.area);
    placeOnFloor(c.area.x + 500);
    pet->startIdle();
    front(c.front);
    for (int i = 0; i < 3; ++i, loop.advance(400)) watch();
    EXPECT_EQ(s().perch.isWindow(), c.perches) << c.name;
    if (c.perches) {
      EXPECT_EQ(s().perch.left, c.left) << c.name;
      EXPECT_EQ(s().perch.right, c.right) << c.name;
      EXPECT_GE(s().winX, pet->minX()) << c.name;
      EXPECT_LE(s().winX, pet->maxX()) << c.name;
    }
  }
}

// Screen watches run every 5000 ms. A busy foreground hides the pet with a single move to x
// round(1726 + 0.55 * 128) = 1796, y 740; the pet lies there quiet, with busyScreen set. When the
// busy foreground ends, the pet is idle at 1726 and busyEnded fires once.
TEST_F(PerchTest, ABusyForegroundHidesThePetAndItComesBackAfter) {
  int released = 0, hidden = 0;
  QObject::connect(perch, &PetPerch::busyEnded, [&] { ++released; });
  QObject::connect(pet, &PetWindow::modeChanged, [&](PetMode, PetMode to) {
    if (to == PetMode::hide) ++hidden;
  });
  bridge.answer("screen_locked", false);
  bridge.answer("foreground_busy", true);
  perch->start();
  loop.advance(5000);
  EXPECT_EQ(s().mode, PetMode::hide);
  EXPECT_EQ(pet->actor().play().key, "lie");
  EXPECT_TRUE(s().busyScreen);
  EXPECT_TRUE(pet->quietNow());
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(lastMove()["x"].toDouble(), std::round(1920 - 66 - 128 + 0.55 * 128));
  EXPECT_EQ(lastMove()["y"].toDouble(), 740);
  loop.advance(5000);  // still busy: nothing more
  EXPECT_EQ(count("pet_move"), 1u);

  bridge.answer("foreground_busy", false);
  loop.advance(5000);
  EXPECT_EQ(s().mode, PetMode::idle);
  EXPECT_FALSE(s().busyScreen);
  EXPECT_EQ(lastMove()["x"].toDouble(), 1920 - 66 - 128);
  EXPECT_EQ(released, 1);

  // Hiding switched off: a busy foreground leaves the pet where it is.
  prefs.set(Pref::HideBusy, "0");
  bridge.answer("foreground_busy", true);
  loop.advance(5000);
  EXPECT_EQ(s().mode, PetMode::idle);
  EXPECT_FALSE(s().busyScreen);

  // A failing question skips the rest of that watch.
  prefs.set(Pref::HideBusy, "1");
  bridge.refuse("screen_locked", "boom");
  loop.advance(5000);
  EXPECT_EQ(s().mode, PetMode::idle);
  // foreground_busy was asked at 5000, 10000, 15000 and 20000 ms. At 25000 ms screen_locked is
  // refused, so foreground_busy is not asked and the count stays 4.
  EXPECT_EQ(count("foreground_busy"), 4u);
}

// On a trip, leaving or away, busyScreen and quiet follow the foreground, but the mode and
// position do not change. busyEnded still fires once per trip, 2 in all.
TEST_F(PerchTest, APetOnATripNeitherHidesNorComesBackWithTheBusyScreen) {
  int released = 0;
  QObject::connect(perch, &PetPerch::busyEnded, [&] { ++released; });
  bridge.answer("screen_locked", false);
  for (PetMode trip : {PetMode::leaving, PetMode::away}) {
    if (trip == PetMode::leaving) {
      ASSERT_TRUE(pet->leave());
    } else {
      pet->goAway();
    }
    const size_t moves = count("pet_move");
    bridge.answer("foreground_busy", true);
    // The two flushes deliver the screen_locked reply and then the foreground_busy reply.
    perch->watchScreen();
    loop.flush();
    loop.flush();
    EXPECT_EQ(s().mode, trip);
    EXPECT_TRUE(s().busyScreen);
    EXPECT_TRUE(pet->quietNow());
    bridge.answer("foreground_busy", false);
    perch->watchScreen();
    loop.flush();
    loop.flush();
    EXPECT_EQ(s().mode, trip);
    EXPECT_FALSE(s().busyScreen);
    EXPECT_EQ(count("pet_move"), moves);
  }
  EXPECT_EQ(released, 2);  // what was held meanwhile still comes out
}

// The screen is locked, the pet asleep and the end of do-not-disturb 3000 ms ahead. That end has
// passed by the first screen watch at 5000 ms, so dndRanOut fires once. Neither an awake pet nor
// an end still ahead fires it again.
TEST_F(PerchTest, DoNotDisturbThatRanOutIsReportedWhileAsleep) {
  int ranOut = 0;
  QObject::connect(perch, &PetPerch::dndRanOut, [&] { ++ranOut; });
  bridge.answer("screen_locked", true);
  bridge.answer("foreground_busy", false);
  prefs.set(Pref::DndUntil, QString::number(loop.wallMs() + 3000));
  pet->sleep();
  perch->start();
  loop.advance(5000);
  EXPECT_TRUE(s().locked);
  EXPECT_EQ(ranOut, 1);

  // Awake, or with its end still ahead, there is nothing to end.
  pet->wake();
  loop.advance(5000);
  prefs.set(Pref::DndUntil, QString::number(loop.wallMs() + 60000));
  pet->sleep();
  loop.advance(5000);
  EXPECT_EQ(ranOut, 1);
}

// Every 30000 ms the area is refreshed with one pet_work_area call. A pet at x 2500, outside the
// area, is moved back to 1726, 740; a pet already inside is not moved.
TEST_F(PerchTest, AnAreaRefreshBringsBackAPetLeftOffEveryScreen) {
  perch->start();
  placeOnFloor(2500);  // its monitor on the right was unplugged
  loop.advance(30000);
  EXPECT_EQ(count("pet_work_area"), 1u);
  EXPECT_EQ(lastMove()["x"].toDouble(), 1920 - 66 - 128);
  EXPECT_EQ(lastMove()["y"].toDouble(), 740);

  // On its own monitor the refresh moves nothing.
  placeOnFloor(800);
  bridge.clear();
  loop.advance(30000);
  EXPECT_EQ(count("pet_move"), 0u);
}

}  // namespace

namespace {
// place runs the callback that starts the pet. The first front_window question comes 400 ms later,
// and the first foreground_busy 5000 ms after start.
TEST_F(PerchTest, BootStartsTheWatches) {
  pet->place([this] { pet->start(); });
  for (int i = 0; i < 3; ++i) loop.flush();
  EXPECT_EQ(count("front_window"), 0u);
  loop.advance(400);
  EXPECT_EQ(count("front_window"), 1u);
  loop.advance(4600);
  EXPECT_EQ(count("foreground_busy"), 1u);
}
}  // namespace

namespace {
// Turning HideBusy off brings a hiding pet back at the next screen watch, whether or not the
// foreground is still busy. The pet is idle at maxX, busyScreen and quiet are cleared, and
// busyEnded fires once.
TEST_F(PerchTest, AHidingPetComesBackWhenTheSwitchGoesOffOrTheBusyScreenEnds) {
  int released = 0;
  QObject::connect(perch, &PetPerch::busyEnded, [&] { ++released; });
  bridge.answer("screen_locked", false);
  auto screenWatch = [&](bool busy) {
    bridge.answer("foreground_busy", busy);
    perch->watchScreen();
    loop.flush();
    loop.flush();
  };
  for (bool stillBusy : {true, false}) {
    prefs.set(Pref::HideBusy, "1");
    screenWatch(true);
    ASSERT_EQ(s().mode, PetMode::hide);
    prefs.set(Pref::HideBusy, "0");
    released = 0;
    screenWatch(stillBusy);
    EXPECT_EQ(s().mode, PetMode::idle) << stillBusy;
    EXPECT_FALSE(s().busyScreen) << stillBusy;
    EXPECT_FALSE(pet->quietNow()) << stillBusy;
    EXPECT_EQ(lastMove()["x"].toDouble(), pet->maxX()) << stillBusy;
    EXPECT_EQ(released, 1) << stillBusy;
  }
}
}  // namespace
