// The fetch game on the assembled pet: the throw, the chase within reach, the way back towards
// the pointer, tiredness, and the ways a game ends early.
#include <gtest/gtest.h>

#include <vector>

#include "tests/pet_care/care_fixture.h"

namespace kv::test {
namespace {

class FetchTest : public CareFixture {
 public:
  // The range the pet's centre can reach, and its centre now.
  double lo() const { return pet().minX() + BOX_X + BOX_W / 2; }
  double hi() const { return pet().maxX() + BOX_X + BOX_W / 2; }
  double centre() const { return s().winX + BOX_X + BOX_W / 2; }

  // Runs frames until the game is over (or `ms` passed), checking the ball each frame.
  void play(qint64 ms = 16000) {
    for (qint64 t = 0; t < ms && care().ball(); t += 16) {
      loop.advance(16);
      if (const auto& b = care().ball()) {
        ASSERT_GE(b->x, lo());
        ASSERT_LE(b->x, hi());
      }
    }
  }
  // One whole game, returned to where the pointer is.
  void game() {
    care().throwBall();
    ASSERT_EQ(s().mode, PetMode::fetch);
    play();
    ASSERT_FALSE(care().ball());
    loop.advance(3000);
  }
};

TEST_F(FetchTest, TheBallIsThrownAheadChasedPickedUpAndBroughtToThePointer) {
  bridge.answer("pet_cursor", QJsonObject{{"x", 30}, {"y", 100}});
  boot();
  pet().standAt(800);
  pet().face(1);
  const double start = centre();
  care().throwBall();
  ASSERT_TRUE(care().ball());
  EXPECT_EQ(s().mode, PetMode::fetch);
  EXPECT_EQ(care().ball()->x, start + 64);
  EXPECT_EQ(care().ball()->vx, 6);

  // Chasing: the pet never runs faster than 2.2 px a frame.
  double was = s().winX;
  bool picked = false;
  for (int i = 0; i < 600 && !picked; ++i) {
    loop.advance(16);
    ASSERT_LE(std::abs(s().winX - was), 2.2 * 2 + 1e-9);  // at most a frame's catch-up
    was = s().winX;
    picked = care().ball() && care().ball()->carried;
  }
  ASSERT_TRUE(picked);
  settleCalls();
  ASSERT_TRUE(care().ball()->back);
  // The pointer's screen x: the window's x plus the cursor's x in it.
  const double back = *care().ball()->back;
  EXPECT_DOUBLE_EQ(back, s().winX + 30);

  play();
  EXPECT_FALSE(care().ball());
  EXPECT_LT(std::abs(centre() - back), 6);
  EXPECT_EQ(s().mode, PetMode::react);
  EXPECT_EQ(playKey(), QStringLiteral("happy"));
  settleCalls();
  EXPECT_EQ(lastActBody().value("action").toString(), QStringLiteral("play"));
}

TEST_F(FetchTest, WithThePointerOnAnotherMonitorTheBallComesBackBehindThePet) {
  bridge.refuse("pet_cursor", "光标在别的显示器上");
  boot();
  pet().standAt(800);
  pet().face(1);
  care().throwBall();
  double pickedAt = 0;
  for (int i = 0; i < 600; ++i) {
    loop.advance(16);
    if (care().ball() && care().ball()->carried) {
      pickedAt = centre();
      break;
    }
  }
  ASSERT_GT(pickedAt, 0);
  settleCalls();
  ASSERT_TRUE(care().ball()->back);
  EXPECT_DOUBLE_EQ(*care().ball()->back, pickedAt - 80);  // facing right: 80 px to its left
}

TEST_F(FetchTest, AThrowNearTheRightEndFacingRightGoesLeft) {
  boot();
  // The pet's centre 100 px from the right end of its range.
  pet().standAt(pet().maxX() + BOX_W / 2 - 100);
  pet().face(1);
  ASSERT_DOUBLE_EQ(pet().maxX() + BOX_X + BOX_W - centre(), 100);
  care().throwBall();
  ASSERT_TRUE(care().ball());
  EXPECT_EQ(pet().actor().dir(), -1);
  EXPECT_LT(care().ball()->vx, 0);
  EXPECT_LT(care().ball()->x, centre());
}

TEST_F(FetchTest, TheBallStaysWithinReachAndBouncesAtHalfSpeed) {
  bridge.answer("pet_cursor", QJsonObject{{"x", 130}, {"y", 100}});
  boot();
  // At the left end facing left there is no room: thrown right. At the right end of a narrow
  // window perch the ball bounces.
  Perch narrow;
  narrow.kind = Perch::Kind::window;
  narrow.id = 5;
  narrow.top = 600;
  narrow.left = 1000;
  narrow.right = 1300;
  bridge.answer("front_window", QJsonObject{{"id", 5},
                                            {"x", 1000},
                                            {"y", 600},
                                            {"width", 300},
                                            {"height", 300},
                                            {"video", false},
                                            {"fullscreen", false}});
  pet().perchOn(narrow);
  loop.advance(3000);
  ASSERT_TRUE(s().perch.isWindow());
  pet().standAt(pet().minX());
  pet().face(1);
  care().throwBall();
  ASSERT_TRUE(care().ball());
  // The ball after every step, one a display frame (a tick may take two).
  std::vector<care::Ball> steps{*care().ball()};
  QObject::connect(&pet(), &PetWindow::fetchFrame, &pet(), [&] {
    if (care().ball()) steps.push_back(*care().ball());
  });
  for (int i = 0; i < 200 && care().ball() && !care().ball()->carried; ++i) loop.advance(16);
  bool bounced = false;
  for (size_t i = 1; i < steps.size() && !steps[i].carried; ++i) {
    ASSERT_LE(steps[i].x, hi());
    ASSERT_GE(steps[i].x, lo());
    const double vx = steps[i - 1].vx;
    if (vx > 0 && steps[i].vx < 0) {
      bounced = true;
      EXPECT_DOUBLE_EQ(steps[i].x, hi());
      EXPECT_DOUBLE_EQ(steps[i].vx, -vx * 0.97 * 0.5);
    }
  }
  EXPECT_TRUE(bounced);
  play();
}

TEST_F(FetchTest, ThreeGamesInTenMinutesTireThePet) {
  bridge.answer("pet_cursor", QJsonObject{{"x", 130}, {"y", 100}});
  boot();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    game();
  }
  ASSERT_EQ(requests("act").size(), 3u);
  care().throwBall();
  EXPECT_FALSE(care().ball());
  EXPECT_EQ(hintText(), QStringLiteral("玩累了，歇会儿再来"));
  EXPECT_EQ(s().mode, PetMode::idle);
  EXPECT_EQ(playKey(), QStringLiteral("lie"));
  const double rest = s().modeUntil - pet().actor().playStart();
  EXPECT_GE(rest, 18000);
  EXPECT_LE(rest, 45000);

  // Ten minutes after the first game it plays again.
  loop.advance(600000);
  care().throwBall();
  EXPECT_TRUE(care().ball());
}

TEST_F(FetchTest, NoBallForASleepingPet) {
  servePet(QJsonObject{{"sleeping", true}});
  boot();
  rightClick();
  pick("ball");
  EXPECT_FALSE(care().ball());
  EXPECT_EQ(hintText(), QStringLiteral("它在睡觉，等醒了再玩"));
  EXPECT_EQ(s().mode, PetMode::sleep);
}

TEST_F(FetchTest, AGameEndsByTimeOutPettingADragOrAChat) {
  bridge.answer("pet_cursor", QJsonObject{{"x", 130}, {"y", 100}});
  boot();
  struct Case {
    const char* what;
    std::function<void(FetchTest&)> end;
    PetMode after;
  } cases[] = {
      {"petting", [](FetchTest& t) { t.care().petIt(); }, PetMode::react},
      {"a drag",
       [](FetchTest& t) {
         t.mouse(QEvent::MouseButtonPress, QPointF(130, 240), Qt::LeftButton);
         QMouseEvent mv(QEvent::MouseMove, QPointF(170, 200), t.global(QPointF(170, 200)),
                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(t.pet().surface(), &mv);
       },
       PetMode::held},
      {"a reaction to a notice", [](FetchTest& t) { t.pet().react("hop"); }, PetMode::react},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pet().standAt(800);
    care().throwBall();
    loop.advance(100);
    ASSERT_TRUE(care().ball());
    c.end(*this);
    EXPECT_FALSE(care().ball());
    EXPECT_EQ(s().mode, c.after);
    if (s().mode == PetMode::held) {
      mouse(QEvent::MouseButtonRelease, QPointF(170, 200), Qt::LeftButton);
      loop.advance(6000);
    }
    loop.advance(3000);
  }

  // The time-out: 15 s after the throw the pet gives up and idles, here on its long way back
  // to a pointer at the other end of the screen.
  bridge.answer("pet_cursor", QJsonObject{{"x", -5000}, {"y", 100}});
  pet().standAt(pet().maxX() - 10);
  care().throwBall();
  loop.advance(14900);
  ASSERT_TRUE(care().ball());
  loop.advance(200);
  EXPECT_FALSE(care().ball());
  EXPECT_EQ(s().mode, PetMode::idle);
}

}  // namespace
}  // namespace kv::test
