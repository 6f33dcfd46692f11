#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <deque>

#include "tests/support/fake_bridge.h"
#include "tests/support/pet_account_probe.h"
#include "tests/support/pet_window_probe.h"
#include "ui/actor/template_pet.h"
#include "ui/pet-window/pet_window.h"

using namespace kv;

namespace {
QImage templateLike(QColor c = Qt::red) {
  QImage img(24 * 192, 168, QImage::Format_ARGB32_Premultiplied);
  img.fill(c);
  return img;
}

QByteArray png(const QImage& img) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

class PetWindowTest : public ::testing::Test {
 protected:
  PetWindowTest()
      : bridge(loop),
        native(bridge),
        prefs(dir.filePath("prefs.ini")),
        images(loop,
               [this](const QUrl& u, sprite::FetchDone done) {
                 fetched.emplace_back(u, std::move(done));
               },
               {"kivomi.example"}) {
    window.resize(260, 300);
    pet = std::make_unique<PetWindow>(
        &window, account, native, prefs, loop,
        [this] {
          if (rolls.empty()) return 0.5;
          const double r = rolls.front();
          rolls.pop_front();
          return r;
        },
        &images);
  }

  const PetWindowState& s() const { return pet->state(); }
  const actor::SpriteActor& a() const { return pet->actor(); }
  // Changes one part of the look in use and puts the whole look in place.
  template <class Change>
  void changeLook(Change change) {
    actor::Look look = pet->look();
    change(look);
    pet->setLook(std::move(look));
  }
  void setSheet(std::optional<sprite::Sheet> sheet) {
    changeLook([&](actor::Look& l) { l.sheet = std::move(sheet); });
  }
  void setChoreo(std::optional<engine::Choreo> choreo) {
    changeLook([&](actor::Look& l) { l.choreo = std::move(choreo); });
  }
  void setActions(engine::ActionTable actions) {
    changeLook([&](actor::Look& l) { l.actions = std::move(actions); });
  }
  void giveSheet() {
    sprite::SheetPlan plan{"", 24, 1, 24};
    setSheet(sprite::sheetFrom(templateLike(), plan));
  }
  // Start-up without a session: placed, then started.
  static void boot(PetWindow& p) {
    p.place([&p] { p.start(); });
  }
  void placeAt(double x) { PetWindowProbe::moveWindow(*pet, x, pet->floorY(), true); }
  // Plays a composite action of the template's idle frames, stepMs per step.
  void playComposite(double stepMs) {
    setChoreo(engine::choreoFrom(
        QJsonObject{{"items", QJsonArray{QJsonObject{{"key", "spin"},
                                                     {"base", "idle"},
                                                     {"steps", QJsonArray{0, 0, 1, 1, 0, 0}},
                                                     {"step_ms", stepMs}}}}}));
    pet->react(QStringLiteral("spin"));
  }
  std::vector<test::FakeBridge::Call> moves() const { return bridge.callsOf("pet_move"); }
  std::vector<QString> logLines() const {
    std::vector<QString> out;
    for (const auto& c : bridge.callsOf("debug_log")) out.push_back(c.args["line"].toString());
    return out;
  }
  void onFloor1920() {
    pet->enterArea(WorkArea{0, 0, 1920, 1040, 1, "m"});
    placeAt(s().winX);
  }

  QTemporaryDir dir;
  ManualLoop loop{1000};
  test::FakeBridge bridge;
  Native native;
  Prefs prefs;
  PetAccount account;  // the sync's: none here, so the tests set it
  std::vector<std::pair<QUrl, sprite::FetchDone>> fetched;
  sprite::ImageLoader images;
  QWidget window;
  std::deque<double> rolls;
  std::unique_ptr<PetWindow> pet;
};
}  // namespace

TEST_F(PetWindowTest, GeometryFollowsTheStoredSizeAtEveryUse) {
  struct Case {
    const char* size;
    double w, h, x, y;
  } cases[] = {
      {"small", 96, 84, 82, 212},   {"medium", 128, 112, 66, 184}, {"large", 160, 140, 50, 156},
      {nullptr, 128, 112, 66, 184}, {"huge", 128, 112, 66, 184},
  };
  onFloor1920();
  for (const Case& c : cases) {
    if (c.size) {
      prefs.set(Pref::Size, c.size);
    } else {
      prefs.remove(Pref::Size);
    }
    EXPECT_EQ(pet->boxW(), c.w) << c.size;
    EXPECT_EQ(pet->boxH(), c.h);
    EXPECT_EQ(pet->boxX(), c.x);
    EXPECT_EQ(pet->boxY(), c.y);
    EXPECT_EQ(pet->floorY(), 740);  // the floor line does not depend on the size
    EXPECT_EQ(pet->minX(), -c.x);
    EXPECT_EQ(pet->maxX(), 1920 - c.x - c.w);
  }
  // A window perch: the box bottom sits on the window's top edge.
  pet->perchOn(Perch{Perch::Kind::window, 7, 400, 100, 900, false, false});
  prefs.set(Pref::Size, "medium");
  EXPECT_EQ(pet->floorY() + pet->boxY() + pet->boxH(), 400);
  EXPECT_EQ(pet->minX() + pet->boxX(), 100);
  EXPECT_EQ(pet->maxX() + pet->boxX() + pet->boxW(), 900);
}

TEST_F(PetWindowTest, SizeChangeRedrawsTheBoxWithoutMovingTheWindow) {
  giveSheet();
  onFloor1920();
  pet->startIdle();
  pet->render(loop.nowMs());
  EXPECT_EQ(a().lastPaint().draw.x, 66);
  bridge.clear();
  prefs.set(Pref::Size, "large");
  loop.advance(200);
  pet->tick(loop.nowMs());
  const auto& d = a().lastPaint().draw;
  EXPECT_EQ(d.x, 50);
  EXPECT_EQ(d.y, 156);
  EXPECT_EQ(d.unit, 2.5);
  EXPECT_TRUE(moves().empty());
}

TEST_F(PetWindowTest, BootPlacesTheWindowFromTheStoredX) {
  struct Case {
    const char* stored;
    double x;
  } cases[] = {
      {nullptr, 1580}, {"700", 700},  {"99999", 1920 - 66 - 128},
      {"-5000", -66},  {"abc", 1580}, {"1e999", 1580},
      {"NaN", 1580},   {"", 1580},
  };
  for (const Case& c : cases) {
    QWidget w;
    w.resize(260, 300);
    if (c.stored) {
      prefs.set(Pref::X, c.stored);
    } else {
      prefs.remove(Pref::X);
    }
    bridge.answer("pet_work_area", toJson(WorkArea{0, 0, 1920, 1040, 1, "m"}));
    bridge.clear();
    PetWindow p(
        &w, account, native, prefs, loop, [] { return 0.9; }, &images);
    int ticks = 0;
    QObject::connect(&p, &PetWindow::rendered, [&] { ++ticks; });
    boot(p);
    loop.advance(50);
    EXPECT_EQ(ticks, 1) << "the first tick comes at the next display frame";
    const auto mv = moves();
    ASSERT_FALSE(mv.empty()) << (c.stored ? c.stored : "absent");
    EXPECT_EQ(mv[0].args["x"].toDouble(), c.x) << (c.stored ? c.stored : "absent");
    EXPECT_EQ(mv[0].args["y"].toDouble(), 740);
    EXPECT_EQ(p.state().mode, PetMode::idle);
    EXPECT_EQ(bridge.callsOf("update_auto_set").size(), 1u);
  }
}

TEST_F(PetWindowTest, BootKeepsTheDefaultAreaWhenTheQueryFailsAndSleepsInDoNotDisturb) {
  bridge.refuse("pet_work_area", "找不到显示器");
  prefs.set(Pref::DndUntil, QString::number(loop.wallMs() + 60000));
  boot(*pet);
  loop.advance(100);
  EXPECT_EQ(s().area, WorkArea{});
  ASSERT_FALSE(moves().empty());
  EXPECT_EQ(moves()[0].args["x"].toDouble(), 1440 - 260 - 80);
  EXPECT_EQ(s().mode, PetMode::sleep);
  EXPECT_EQ(pet->mark()->text(), "z Z");
  EXPECT_EQ(pet->mark()->property("class").toString(), "mark sleep");
  EXPECT_EQ(pet->mark()->pos(), QPoint(int(66 + 0.72 * 128), int(184 + 0.18 * 112 + 0.5)));
  // The loop runs: a frame every 250 ms while asleep.
  const size_t before = bridge.calls.size();
  EXPECT_EQ(pet->frameDelay(), 250);
  loop.advance(1000);
  EXPECT_EQ(s().mode, PetMode::sleep);
  EXPECT_EQ(bridge.calls.size(), before);  // asleep and unchanged: nothing to send
  // Leaving sleep by any play clears the sign.
  pet->react("happy");
  EXPECT_TRUE(pet->mark()->text().isEmpty());
  EXPECT_TRUE(pet->mark()->isHidden());
}

TEST_F(PetWindowTest, WalkTurnsAtTheRangeEndAndStopsWhenRoamingIsOff) {
  onFloor1920();
  placeAt(pet->maxX() - 0.3);
  pet->startWalk();
  EXPECT_EQ(s().mode, PetMode::walk);
  rolls = {0.9};  // plain idle
  pet->tick(loop.nowMs());
  EXPECT_EQ(s().mode, PetMode::idle);
  EXPECT_EQ(a().dir(), -1);
  EXPECT_EQ(s().winX, pet->maxX());

  pet->startWalk();
  pet->tick(loop.nowMs());
  EXPECT_EQ(s().mode, PetMode::walk);
  EXPECT_NEAR(s().winX, pet->maxX() - 0.55, 1e-9);
  prefs.set(Pref::Roam, "0");
  pet->tick(loop.nowMs());
  EXPECT_EQ(s().mode, PetMode::idle);
  // With roaming off a finished quiet play never sets off.
  pet->setPlay(QStringLiteral("idle"), 1);
  rolls = {0.0, 0.0, 0.9};
  loop.advance(1);
  pet->tick(loop.nowMs());
  EXPECT_EQ(s().mode, PetMode::idle);
}

TEST_F(PetWindowTest, WalkEndsAfterItsTimeAndWhenThePetSleepsOnThePhone) {
  onFloor1920();
  placeAt(500);
  rolls = {0.0};  // the shortest walk: 2500 ms
  pet->startWalk();
  EXPECT_EQ(s().walkUntil, loop.nowMs() + 2500);
  loop.advance(2500);
  rolls = {0.9};
  pet->tick(loop.nowMs());
  EXPECT_EQ(s().mode, PetMode::idle);

  pet->startWalk();
  PetRecord sleeping;
  sleeping.sleeping = true;
  PetAccountProbe::setPet(account, sleeping);
  pet->tick(loop.nowMs());
  EXPECT_EQ(s().mode, PetMode::sleep);
}

TEST_F(PetWindowTest, TemplatePetIdlesByLyingOrStandingNeverAnExtra) {
  struct Case {
    double roll, range;
    const char* key;
    double ms;
  } cases[] = {
      {0.0, 0.0, "lie", 18000},  {0.24, 1.0, "lie", 45000},  {0.25, 0.0, "idle", 7000},
      {0.5, 1.0, "idle", 16000}, {0.54, 0.5, "idle", 11500}, {0.99, 0.0, "idle", 7000},
  };
  for (const Case& c : cases) {
    rolls = {c.roll, 0.0, c.range};  // roll, rest choice, length
    if (c.roll >= 0.25) rolls = {c.roll, c.range};
    pet->startIdle();
    EXPECT_EQ(s().mode, PetMode::idle);
    EXPECT_EQ(a().play().key, c.key) << c.roll;
    EXPECT_DOUBLE_EQ(a().play().ms, c.ms) << c.roll;
    EXPECT_TRUE(s().lastExtra.isEmpty());
  }
}

TEST_F(PetWindowTest, IdleExtrasNeverFollowThemselvesDirectly) {
  setChoreo(engine::choreoFrom(
      QJsonDocument::fromJson(R"({"idle_mix":[{"key":"happy","weight":1}]})").object()));
  rolls = {0.3, 0.0};
  pet->startIdle();
  EXPECT_EQ(a().play().key, "happy");
  EXPECT_EQ(a().play().ms, 1800);  // its own length
  rolls = {0.3, 0.0, 0.0};
  pet->startIdle();
  EXPECT_EQ(a().play().key, "idle");  // the same extra again is dropped
  rolls = {0.3, 0.0};
  pet->startIdle();
  EXPECT_EQ(a().play().key, "happy");  // after a plain idle it may recur
}

TEST_F(PetWindowTest, EndOfPlaySetsOffOnlyAfterQuietPlays) {
  onFloor1920();
  placeAt(500);
  // A finished reaction: always a plain idle.
  pet->react("happy");
  // The draws are set before the time passes: a frame may end the play on its own.
  rolls = {0.0};
  loop.advance(1800);
  pet->tick(loop.nowMs());
  EXPECT_EQ(s().mode, PetMode::idle);
  EXPECT_EQ(a().play().key, "idle");
  EXPECT_EQ(a().play().ms, 7000);
  // A finished quiet play with a low draw: turn round (0.1 < 0.4) and walk.
  rolls = {0.1, 0.1, 0.0};
  loop.advance(7000);
  pet->tick(loop.nowMs());
  EXPECT_EQ(s().mode, PetMode::walk);
  EXPECT_EQ(a().dir(), -1);
  // Do-not-disturb: the pet sleeps when its play ends.
  pet->startIdle();
  prefs.set(Pref::DndUntil, QString::number(loop.wallMs() + 1000));
  loop.advance(60000);
  pet->tick(loop.nowMs());
  EXPECT_EQ(s().mode, PetMode::idle);  // expired before the play ended
  pet->setPlay(QStringLiteral("idle"), 1);
  prefs.set(Pref::DndUntil, QString::number(loop.wallMs() + 1000));
  loop.advance(1);
  pet->tick(loop.nowMs());
  EXPECT_EQ(s().mode, PetMode::sleep);
}

TEST_F(PetWindowTest, ReactionThatResolvesToNothingHoldsUntilReplaced) {
  pet->react("shake");
  EXPECT_EQ(s().mode, PetMode::react);
  EXPECT_EQ(a().play().frames, "idle");
  EXPECT_EQ(s().modeUntil, 0);
  for (int i = 0; i < 100; ++i) {
    loop.advance(1000);
    pet->tick(loop.nowMs());
  }
  EXPECT_EQ(s().mode, PetMode::react);
  // Refused while held, in the air or hiding.
  const std::pair<PetMode, std::function<void()>> refusing[] = {
      {PetMode::held, [&] { pet->pickUp(); }},
      {PetMode::air, [&] { pet->launch(400, 300, 0, 0); }},
      {PetMode::hide,
       [&] {
         pet->putDown(400);
         pet->hideAtEdge();
       }},
  };
  for (const auto& [m, enter] : refusing) {
    enter();
    ASSERT_EQ(s().mode, m);
    pet->react("happy");
    EXPECT_EQ(s().mode, m);
  }
}

TEST_F(PetWindowTest, FramePacingFollowsTheMode) {
  struct Case {
    PetMode mode;
    bool locked, dragging, land;
    double stepMs;
    qint64 want;
  } cases[] = {
      {PetMode::walk, true, false, false, 0, 1000},
      {PetMode::away, false, false, false, 0, 500},
      {PetMode::idle, false, true, false, 0, 0},
      {PetMode::walk, false, false, false, 0, 0},
      {PetMode::air, false, false, false, 0, 0},
      {PetMode::held, false, false, false, 0, 0},
      {PetMode::fetch, false, false, false, 0, 0},
      {PetMode::leaving, false, false, false, 0, 0},
      {PetMode::react, false, false, true, 0, 0},  // a landing: a reaction with its squash
      {PetMode::react, false, false, false, 120, 60},
      {PetMode::react, false, false, false, 20, 30},
      {PetMode::react, false, false, false, 61, 30},
      // A slow composite from the service never parks the loop longer than a sleeping pet.
      {PetMode::react, false, false, false, 500, 250},
      {PetMode::react, false, false, false, 3.6e6, 250},
      {PetMode::sleep, false, false, false, 0, 250},
      {PetMode::hide, false, false, false, 0, 250},
      {PetMode::idle, false, false, false, 0, 90},
      {PetMode::react, false, false, false, 0, 90},
  };
  giveSheet();  // a landing squash ends when drawn
  onFloor1920();
  for (const Case& c : cases) {
    // Back on the floor, idle, with the template's own plays.
    pet->setPressed(false);
    pet->comeBack();
    pet->comeHome();
    if (s().mode == PetMode::held || s().mode == PetMode::air) pet->putDown(800);
    setChoreo(std::nullopt);
    pet->startIdle();
    loop.advance(1000);
    pet->render(loop.nowMs());  // past a landing squash

    if (c.land) pet->putDown(800);
    if (c.stepMs > 0) playComposite(c.stepMs);
    switch (c.mode) {
      case PetMode::walk:
        pet->startWalk();
        break;
      case PetMode::away:
        pet->goAway();
        break;
      case PetMode::air:
        pet->launch(800, 300, 0, 0);
        break;
      case PetMode::held:
        pet->pickUp();
        break;
      case PetMode::fetch:
        pet->startFetch();
        break;
      case PetMode::leaving:
        pet->leave();
        break;
      case PetMode::sleep:
        pet->sleep();
        break;
      case PetMode::hide:
        pet->hideAtEdge();
        break;
      case PetMode::react:
        if (c.stepMs <= 0 && !c.land) pet->react("happy");
        break;
      default:
        break;
    }
    pet->setLocked(c.locked);
    pet->setPressed(c.dragging || c.mode == PetMode::held);
    ASSERT_EQ(s().mode, c.mode) << modeName(c.mode).toStdString();
    EXPECT_EQ(pet->frameDelay(), c.want) << modeName(c.mode).toStdString() << " " << c.stepMs;
  }
}

TEST_F(PetWindowTest, WalkFramesAreHeldAtLeast170Ms) {
  auto walkInterval = [&](double ms) {
    setChoreo(engine::choreoFrom(
        QJsonObject{{"items", QJsonArray{QJsonObject{{"key", "walk"}, {"interval", ms}}}}}));
  };
  pet->startWalk();
  double t0 = a().playStart();
  EXPECT_EQ(a().frameNow(t0), 5);
  EXPECT_EQ(a().frameNow(t0 + 169), 5);
  EXPECT_EQ(a().frameNow(t0 + 170), 6);
  EXPECT_EQ(a().frameNow(t0 + 6 * 170), 5);
  walkInterval(250);  // longer intervals are kept
  pet->startWalk();
  t0 = a().playStart();
  EXPECT_EQ(a().frameNow(t0 + 249), 5);
  EXPECT_EQ(a().frameNow(t0 + 250), 6);
  // Fetching shows the same frames at the play's own interval with an 80 ms floor.
  walkInterval(50);
  pet->startFetch();
  t0 = a().playStart();
  EXPECT_EQ(a().frameNow(t0 + 80), 6);
  setChoreo(std::nullopt);
  pet->startIdle();
  pet->startFetch();
  t0 = a().playStart();
  EXPECT_EQ(a().frameNow(t0 + 299), 5);
  EXPECT_EQ(a().frameNow(t0 + 300), 6);
  // Frame keys the look no longer has fall back to "idle", then to frame 0.
  engine::ActionTable noWalk = TEMPLATE_ACTIONS;
  noWalk.erase(QStringLiteral("walk"));
  setActions(noWalk);
  EXPECT_EQ(a().frameNow(t0 + 300), 1);
  setActions({});
  EXPECT_EQ(a().frameNow(t0 + 300), 0);
}

// The throttle itself is the mover's (tests/actor); the window keeps its own idea of the
// position whether or not a move goes out.
TEST_F(PetWindowTest, MovesKeepThePositionAndIgnoreNonFinitePlaces) {
  PetWindowProbe::moveWindow(*pet, 10.4, 20.6);
  PetWindowProbe::moveWindow(*pet, 11, 20);
  EXPECT_EQ(s().winX, 11);  // the position is kept even when no move is sent
  ASSERT_EQ(moves().size(), 1u);
  PetWindowProbe::moveWindow(*pet, 14.5, 20, true);
  PetWindowProbe::moveWindow(*pet, qQNaN(), 20, true);  // ignored
  EXPECT_EQ(s().winX, 14.5);
  EXPECT_EQ(moves().size(), 2u);
}

TEST_F(PetWindowTest, WalkingWakesEverySecondFrameAtThePerFramePace) {
  struct Case {
    PetMode mode;
    double perFrame;
  } cases[] = {{PetMode::walk, PetWindow::WALK_SPEED}, {PetMode::leaving, 1.6}};
  onFloor1920();
  int ticks = 0;
  QObject::connect(pet.get(), &PetWindow::rendered, [&] { ++ticks; });
  for (const Case& c : cases) {
    if (s().mode == PetMode::held) pet->putDown(600);
    pet->startIdle();
    placeAt(600);
    pet->face(1);
    if (c.mode == PetMode::walk) {
      pet->startWalk();  // 4250 ms long
    } else {
      ASSERT_TRUE(pet->leave());
    }
    pet->tick(loop.nowMs());
    ticks = 0;
    const size_t movesBefore = moves().size();
    const double x0 = s().winX;
    loop.advance(1000);  // 60 display frames
    const std::string name = modeName(c.mode).toStdString();
    EXPECT_NEAR(ticks, 30, 1) << name;
    EXPECT_NEAR(s().winX - x0, 60 * c.perFrame, c.perFrame + 1e-9) << name;
    const auto mv = moves();
    EXPECT_NEAR(double(mv.size() - movesBefore), 30, 1) << name;
    // The window is where the pet is, not a step behind.
    EXPECT_EQ(mv.back().args["x"].toDouble(), double(std::llround(s().winX))) << name;
    // An every-frame mode in between ticks on every frame again.
    pet->pickUp();
    pet->tick(loop.nowMs());
    ticks = 0;
    loop.advance(1000);
    EXPECT_NEAR(ticks, 60, 1) << name;
  }
}

// At rest the frame loop wakes when the picture or the mode would change, not at every
// pace step, and whatever changes the pet in between brings the pace back at once.
TEST_F(PetWindowTest, ARestingPetWakesOnlyForChangesAndAnyOutsideChangeWakesIt) {
  giveSheet();
  onFloor1920();
  std::vector<std::pair<qint64, int>> drawn;  // tick time, frame shown
  QObject::connect(pet.get(), &PetWindow::rendered,
                   [&] { drawn.emplace_back(loop.nowMs(), a().lastPaint().draw.frame); });
  pet->setPlay(QStringLiteral("idle"), 1e9);  // four frames, 300 ms each
  pet->tick(loop.nowMs());
  drawn.clear();
  loop.advance(3000);
  // One tick per frame change instead of one per 90 ms pace step, each within a display
  // frame of its change, and the frames in order.
  EXPECT_NEAR(double(drawn.size()), 10, 1);
  for (const auto& [at, frame] : drawn) {
    const double since = std::fmod(double(at) - a().playStart(), 300);
    EXPECT_LT(since, 17.5) << at;
    EXPECT_EQ(frame, a().frameNow(double(at))) << at;
  }

  // A one-frame play wakes at its end, not later.
  pet->setPlay(QStringLiteral("blink"), 1234);
  const double until = s().modeUntil;
  pet->tick(loop.nowMs());
  drawn.clear();
  rolls = {0.9, 0.9};
  loop.advance(1300);
  ASSERT_FALSE(drawn.empty());
  EXPECT_GE(double(drawn.front().first), until);
  EXPECT_LT(double(drawn.front().first), until + 17.5);
  EXPECT_EQ(a().play().key, "idle") << "the end-of-play rule ran then";

  struct Case {
    const char* what;
    std::function<void()> change;
    qint64 within;
  } cases[] = {
      {"a reaction", [&] { pet->react(QStringLiteral("happy")); }, 107},
      {"a drag", [&] { pet->setPressed(true); }, 17},
      {"turned round", [&] { pet->face(-a().dir()); }, 107},
      {"something else drawn (a bubble)", [&] { pet->invalidate(); }, 107},
      {"picked up", [&] { pet->pickUp(); }, 17},
  };
  for (const Case& c : cases) {
    pet->setPressed(false);
    pet->startIdle();
    pet->setPlay(QStringLiteral("lie"), 1e9);
    pet->tick(loop.nowMs());
    loop.advance(20);
    drawn.clear();
    c.change();
    loop.advance(c.within);
    EXPECT_FALSE(drawn.empty()) << c.what;
  }
}

TEST_F(PetWindowTest, AirFallsBackAfterFiveSeconds) {
  onFloor1920();
  PetWindowProbe::moveWindow(*pet, 300, 100, true);
  pet->launch(300, 640, 0, 30);
  loop.advance(5001);
  pet->tick(loop.nowMs());
  EXPECT_FALSE(s().body);
  EXPECT_EQ(s().mode, PetMode::react);
  EXPECT_EQ(a().play().key, "happy");
  EXPECT_EQ(s().winY, 740);
  EXPECT_EQ(moves().back().args["y"].toDouble(), 740);
  const auto lines = logLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "air fallback"), lines.end());
  // A body that cannot move (a broken throw) falls back as well.
  pet->launch(300, 640, qQNaN(), qQNaN());
  EXPECT_EQ(s().mode, PetMode::air);
  loop.advance(5100);  // the frame loop runs
  EXPECT_TRUE(pet->onGround()) << modeName(s().mode).toStdString();
  EXPECT_EQ(s().winY, 740);
}

TEST_F(PetWindowTest, LandingSavesTheSpotAndReactsByTheLastHardLanding) {
  struct Case {
    double lift;
    int bounces;
    const char* reaction;
    const char* line;
  } cases[] = {
      {300, 0, "happy", "landed impact=7.3"},   // crash, bounce, soft last landing
      {300, 2, "shake", "landed impact=23.4"},  // a third contact never bounces
  };
  for (const Case& c : cases) {
    onFloor1920();
    PetWindowProbe::moveWindow(*pet, 400.4, pet->floorY() - c.lift, true);
    engine::Body body = engine::bodyNew(400.4, c.lift, 0, 0, pet->minX(), pet->maxX());
    body.bounces = c.bounces;
    pet->launch(body);
    bridge.clear();
    bool squashed = false;
    for (int i = 0; i < 200 && s().mode == PetMode::air; ++i) {
      loop.advance(16);
      pet->tick(loop.nowMs());
      squashed = squashed || !a().landSteps().empty();
    }
    EXPECT_TRUE(squashed);
    EXPECT_EQ(s().mode, PetMode::react);
    // The template has "happy"; "shake" resolves to the default.
    EXPECT_EQ(a().play().key, QString(c.reaction) == "happy" ? "happy" : "idle");
    EXPECT_EQ(prefs.text(Pref::X).value_or(""), "400");
    const auto lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
    bool asked = false;
    for (const QString& l : lines) asked = asked || l.contains(QString("key=") + c.reaction + "->");
    EXPECT_TRUE(asked) << c.reaction;
    EXPECT_EQ(s().lastImpact, 0);
  }
}

TEST_F(PetWindowTest, ReloadingForANewSizeKeepsTheOldSheetOnFailure) {
  const QJsonObject sprite = QJsonDocument::fromJson(R"({"url":"https://cdn.kivomi.example/s.png",
      "manifest":{"actions":{"idle":[0]},"anchors":[{"x":1,"y":1},{"x":1,"y":1}]}})")
                                 .object();
  giveSheet();
  changeLook([&](actor::Look& l) {
    l.sprite = engine::spriteLookFrom(sprite);
    l.manifest = l.sprite->manifest;
    l.actions = l.manifest->actions;
  });
  const QImage old = pet->look().sheet->img;
  pet->reloadLook();
  loop.flush();
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].first.toString(), "https://cdn.kivomi.example/s.png");
  fetched[0].second(std::nullopt);
  fetched.clear();
  loop.flush();
  ASSERT_TRUE(pet->look().sheet);
  EXPECT_EQ(pet->look().sheet->img, old);

  pet->reloadLook();
  loop.flush();
  ASSERT_EQ(fetched.size(), 1u);
  fetched[0].second(png(QImage(128, 56, QImage::Format_ARGB32)));
  loop.flush();
  EXPECT_EQ(pet->look().sheet->total, 2);
  EXPECT_EQ(pet->look().sheet->cellW, 64);
  EXPECT_EQ(pet->look().actions, (engine::ActionTable{{"idle", {0}}})) << "its own frame lists";
}

TEST_F(PetWindowTest, RepaintsOnlyWhenThePictureChanges) {
  QImage img = templateLike();
  for (int f = 0; f < 24; ++f) img.setPixel(f * 192 + 100, 80, qRgb(f * 10, 0, 0));
  setSheet(sprite::sheetFrom(img, sprite::SheetPlan{"", 24, 1, 24}));
  onFloor1920();
  window.show();
  rolls = {0.9, 1.0};  // a plain idle of 16 s
  pet->startIdle();
  pet->tick(loop.nowMs());
  QApplication::processEvents();
  const qint64 first = pet->repaints();
  // 1200 ms of resting: about 13 ticks, but the frame changes only every 300 ms.
  for (int i = 0; i < 13; ++i) {
    loop.advance(90);
    QApplication::processEvents();
  }
  const qint64 resting = pet->repaints() - first;
  EXPECT_GE(resting, 3);
  EXPECT_LE(resting, 5);
  // Moving the window alone needs no repaint.
  const qint64 before = pet->repaints();
  pet->render(loop.nowMs());
  PetWindowProbe::moveWindow(*pet, 600, 740, true);
  pet->render(loop.nowMs());
  QApplication::processEvents();
  EXPECT_EQ(pet->repaints(), before);
  // Frames whose cells look the same need no repaint either.
  giveSheet();
  for (int i = 0; i < 13; ++i) {
    loop.advance(90);
    QApplication::processEvents();
  }
  EXPECT_LE(pet->repaints() - before, 1) << "only the change of sheet itself";
}

TEST_F(PetWindowTest, AbsurdLooksKeepThePetRunning) {
  giveSheet();
  onFloor1920();
  setActions(engine::actionsFrom(
      QJsonDocument::fromJson(R"({"idle":[0,999999],"spin":[5000],"walk":[1]})").object()));
  setChoreo(engine::choreoFrom(QJsonDocument::fromJson(R"({"items":[
      {"key":"twirl","base":"spin","steps":[1e308,-1e308,1e308,"x",1e308,5],"step_ms":1e-300,
       "loops":1e308},
      {"key":"nan","base":"idle","steps":[0,0,0,0,0,0],"step_ms":0.0001,"loops":-7}],
      "idle_mix":[{"key":"twirl","weight":1e308},{"key":"nan","weight":1e308}]})")
                                   .object()));
  for (const char* k : {"twirl", "nan", "spin", "nothing"}) {
    pet->react(k);
    EXPECT_GE(pet->frameDelay(), 30);
    for (int i = 0; i < 20; ++i) {
      loop.advance(33);
      pet->tick(loop.nowMs());
      const auto& d = a().lastPaint().draw;
      EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.r));
      EXPECT_TRUE(std::isfinite(d.sx) && std::isfinite(d.sy));
    }
  }
  // No sheet at all: nothing drawn, the loop goes on.
  setSheet(std::nullopt);
  pet->tick(loop.nowMs());
  EXPECT_FALSE(a().lastPaint().visible);
  // A tiny work area, narrower than the box: walking ends without spinning.
  pet->enterArea(WorkArea{0, 0, 10, 10, 1, ""});
  pet->startWalk();
  pet->tick(loop.nowMs());
  EXPECT_EQ(s().mode, PetMode::idle);
}

TEST_F(PetWindowTest, AHiddenWindowTicksSlowlyAndResumesItsPaceAtOnceWhenShown) {
  window.show();
  boot(*pet);
  loop.advance(100);
  window.hide();
  EXPECT_TRUE(s().windowHidden);
  EXPECT_EQ(pet->frameDelay(), 1000);
  loop.advance(200);
  pet->setPlay(QStringLiteral("idle"), 1);  // the next tick ends the play
  const double before = a().playStart();
  loop.advance(500);
  EXPECT_EQ(a().playStart(), before) << "no tick for a while when hidden";
  window.show();
  EXPECT_FALSE(s().windowHidden);
  loop.advance(120);
  EXPECT_NE(a().playStart(), before) << "shown again: ticking at the resting pace at once";
}

TEST_F(PetWindowTest, QuietHoursAreJudgedOnTheLoopsClock) {
  SessionInfo session;
  session.device.prefs.quiet = QuietHours{true, "22:00", "07:00"};
  PetAccountProbe::setSession(account, session);
  struct Case {
    int hour, minute;
    bool quiet;
  } cases[] = {{23, 30, true}, {6, 59, true}, {7, 0, false}, {12, 0, false}, {22, 0, true}};
  for (const Case& c : cases) {
    const QDateTime at(QDate(2026, 3, 2), QTime(c.hour, c.minute));
    loop.setWall(at.toMSecsSinceEpoch());
    EXPECT_EQ(pet->quietNow(), c.quiet) << c.hour << ":" << c.minute;
  }
}

// Outfits arriving and a card or bubble coming up change what is drawn and which rectangles
// take the mouse: a resting pet's long wait ends for them as for any other change.
TEST_F(PetWindowTest, ARestingPetsWaitEndsWhenOutfitsOrShownRectanglesChange) {
  giveSheet();
  onFloor1920();
  int ticks = 0;
  QObject::connect(pet.get(), &PetWindow::rendered, [&] { ++ticks; });
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"outfits loaded",
       [&] {
         changeLook([](actor::Look& l) {
           l.outfits = {{"hat", QImage(4, 4, QImage::Format_ARGB32)}};
         });
       }},
      {"card shown", [&] { pet->viewsShown(false, true, std::nullopt); }},
  };
  for (const Case& c : cases) {
    pet->startIdle();
    pet->setPlay(QStringLiteral("lie"), 1e9);
    pet->tick(loop.nowMs());
    loop.advance(20);
    ticks = 0;
    c.change();
    loop.advance(107);
    EXPECT_GT(ticks, 0) << c.what;
  }
}

// The pet box takes the mouse at its size of the moment; on a trip only the views do.
TEST_F(PetWindowTest, TheBoxTakesTheMouseAtItsSizeAndNotOnATrip) {
  struct Size {
    const char* name;
    HitRect rect;
  } sizes[] = {{"small", {74, 204, 112, 92}},
               {"medium", {58, 176, 144, 120}},
               {"large", {42, 148, 176, 148}}};
  for (const Size& z : sizes) {
    prefs.set(Pref::Size, z.name);
    bridge.clear();
    pet->reportHits();
    pet->reportHits();
    const auto sent = bridge.callsOf("pet_hit_rects");
    ASSERT_EQ(sent.size(), 1u) << z.name;
    const auto rects = hitRectsFrom(sent[0].args["rects"].toArray());
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], z.rect) << z.name;
  }
  struct Views : actor::HitSource {
    std::vector<QRectF> hitRects() const override { return {QRectF(10.6, 20.2, 100.1, 40.5)}; }
  } views;
  pet->hits().add(views);
  bridge.clear();
  pet->goAway();
  pet->tick(loop.nowMs());  // every tick reports
  const auto sent = bridge.callsOf("pet_hit_rects");
  ASSERT_EQ(sent.size(), 1u);
  const auto away = hitRectsFrom(sent[0].args["rects"].toArray());
  ASSERT_EQ(away.size(), 1u);
  EXPECT_EQ(away[0], (HitRect{10, 20, 101, 41}));
  pet->hits().remove(views);
}
