/*
 * Checks the pet body's step physics, the throw and swing helpers, the held and in-flight
 * transform, and the landing tables against fixed worked numbers. dropFrom runs bodyStep on a
 * fresh body until it reports settling or 500 steps pass. For each landing it records the step,
 * the impact speed and the vertical speed left after the contact, and the first test compares
 * those traces with a table. The other tests build bodies with chosen speeds near the ground or an
 * edge and check one step, or steps up to a stop. Because every expected value is a literal,
 * changing any constant in the physics fails a case here.
 */
#include "ui/engine/physics.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kv::engine;

namespace {

// One landing seen by dropFrom: the step counted from 1, the impact speed bodyStep reported, and
// the bounce speed.
struct Contact {
  int step;
  double impact;
  double bounce;  // vy right after the contact
};

struct Drop {
  std::vector<Contact> contacts;
  // -1 means the body had not settled by step 500.
  int settledAt = -1;
};

Drop dropFrom(double lift) {
  Body b = bodyNew(500, lift, 0, 0, 0, 1000);
  Drop d;
  // The loop stops at the first settled step, so settledAt is that step. The 500 cap ends the run
  // for a body that never settles.
  for (int step = 1; step <= 500 && d.settledAt < 0; ++step) {
    const StepOutcome o = bodyStep(b);
    // b.vy is read after the step, so it is the speed the contact left: positive moves up off the
    // ground, and 0 means no bounce.
    if (o.landed) d.contacts.push_back({step, o.impact, b.vy});
    if (o.settled) d.settledAt = step;
  }
  return d;
}

}  // namespace

TEST(Physics, DropsLandBounceAndSettleAsTabled) {
  struct Case {
    double lift;
    std::vector<Contact> contacts;  // bounce < 0: not checked
    int settledAt;
    ImpactLevel firstLevel;
  };
  // The numbers fit a pull of 0.9 per step from rest. After 15 steps the fall is 0.9 × (1 + … +
  // 15) = 108 ≥ 100, against 94.5 after 14, and the impact is 15 × 0.9 = 13.5. The bounce keeps
  // 0.34 of it, 13.5 × 0.34 = 4.59, and 4.59 − 10 × 0.9 = −4.41 gives the second contact at step
  // 25.
  const Case cases[] = {
      {100, {{15, 13.5, 4.59}, {25, 4.41, 0}}, 25, ImpactLevel::hard},
      {300, {{26, 23.4, -1}, {43, 7.34, 0}}, 43, ImpactLevel::crash},
      {500, {{33, 29.7, 10.1}, {55, 9.7, 3.3}, {62, 3.0, 0}}, 62, ImpactLevel::crash},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lift);
    const Drop d = dropFrom(c.lift);
    // ASSERT, not EXPECT, because the loop below indexes both lists by the same i and contacts[0]
    // is read after it.
    ASSERT_EQ(d.contacts.size(), c.contacts.size());
    for (size_t i = 0; i < c.contacts.size(); ++i) {
      EXPECT_EQ(d.contacts[i].step, c.contacts[i].step);
      EXPECT_NEAR(d.contacts[i].impact, c.contacts[i].impact, 0.05);
      // A negative expected bounce marks a value the case does not pin down.
      if (c.contacts[i].bounce >= 0) {
        EXPECT_NEAR(d.contacts[i].bounce, c.contacts[i].bounce, 0.05);
      }
    }
    EXPECT_EQ(d.settledAt, c.settledAt);
    // Only the first contact is classified: 13.5 falls in hard (10 up to 21), while 23.4 and 29.7
    // fall in crash.
    EXPECT_EQ(impactLevel(d.contacts[0].impact), c.firstLevel);
  }
}

TEST(Physics, BounceNeedsEnoughSpeedAndAtMostTwoContacts) {
  // 9.4 x 0.34 = 3.196 is just short of a bounce.
  Body slow = bodyNew(0, 0.1, 0, -8.5, -100, 100);
  // Starting 0.1 above the ground with vy −8.5, one step adds 0.9 to the fall, giving an impact of
  // 9.4. That landing ends the vertical motion and settles the body at once.
  StepOutcome o = bodyStep(slow);
  ASSERT_TRUE(o.landed);
  EXPECT_NEAR(o.impact, 9.4, 1e-9);
  EXPECT_EQ(slow.vy, 0);
  EXPECT_TRUE(o.settled);

  // A third contact never bounces, however fast.
  Body fast = bodyNew(0, 0.1, 0, -40, -100, 100);
  // Pretends two bounces already happened, so the next contact is the third.
  fast.bounces = 2;
  o = bodyStep(fast);
  EXPECT_TRUE(o.landed);
  // bounces counts contacts, including ones that do not bounce.
  EXPECT_EQ(fast.bounces, 3);
  EXPECT_EQ(fast.vy, 0);
}

TEST(Physics, SidesReflectWithWallBounceAndGroundSlideCountsContacts) {
  // Starting 5 from the right edge at vx 26, the step crosses 1000, so x is clamped there and vx
  // reverses. It is reduced by 0.992 and 0.45: 26 × 0.992 × 0.45 ≈ 11.61.
  Body b = bodyNew(995, 200, 26, 0, 0, 1000);
  bodyStep(b);
  EXPECT_EQ(b.x, 1000);
  EXPECT_NEAR(b.vx, -11.61, 0.005);

  Body left = bodyNew(2, 200, -10, 0, 0, 1000);
  bodyStep(left);
  EXPECT_EQ(left.x, 0);
  // The same reduction applies at the left edge: 10 × 0.992 × 0.45 = 4.464, now pointing right.
  EXPECT_NEAR(left.vx, 10 * 0.992 * 0.45, 1e-9);

  // Sliding on the ground: every frame lands with 0.9 and applies friction until it stops.
  Body slide = bodyNew(100, 0, 10, 0, 0, 1000);
  int frames = 0;
  StepOutcome o;
  // do-while so that at least one step runs; the 100-frame cap ends the loop if vx never reaches
  // zero.
  do {
    o = bodyStep(slide);
    ++frames;
    EXPECT_TRUE(o.landed);
    EXPECT_NEAR(o.impact, 0.9, 1e-9);
  } while (!o.settled && frames < 100);
  EXPECT_TRUE(o.settled);
  // Every ground frame counts as a contact, so the count equals the frames run.
  EXPECT_EQ(slide.bounces, frames);
  EXPECT_EQ(slide.vx, 0);
}

// The cases show a 0.9 factor on small drags (10 → 9). Horizontal speed is capped at ±26, upward
// vertical speed at −8 and downward at 26. NaN or infinite input becomes 0.
TEST(Physics, ThrowVelocityClamps) {
  const struct {
    double dx, dy, vx, vy;
  } cases[] = {{40, -20, 26, -8}, {10, 10, 9, 9}, {-40, 40, -26, 26}, {NAN, INFINITY, 0, 0}};
  for (const auto& c : cases) {
    const ThrowVelocity v = throwVelocity(c.dx, c.dy);
    EXPECT_DOUBLE_EQ(v.vx, c.vx) << c.dx;
    EXPECT_DOUBLE_EQ(v.vy, c.vy) << c.dy;
  }
}

TEST(Physics, SwingLeansAgainstTheDriveThenReturnsToRest) {
  Swing s = swingNew();
  // A drive of 10 is stored as 6.
  swingDrive(s, 10);
  EXPECT_DOUBLE_EQ(s.drive, 6);
  double lowest = 0;
  int lowestAt = 0;
  // The lean goes against the drive and keeps deepening for seven steps, bottoming near −9.9 at
  // step 7.
  for (int i = 1; i <= 7; ++i) {
    swingStep(s);
    if (s.angle < lowest) lowest = s.angle, lowestAt = i;
  }
  EXPECT_NEAR(s.angle, -9.9, 0.1);
  EXPECT_EQ(lowestAt, 7);
  swingStep(s);
  EXPECT_GT(s.angle, -9.9);  // swinging back
  // After 500 more steps, angle, velocity and drive must be exactly zero, so the swing has to snap
  // to rest rather than decay forever.
  for (int i = 0; i < 500; ++i) swingStep(s);
  EXPECT_EQ(s.angle, 0);
  EXPECT_EQ(s.vel, 0);
  EXPECT_EQ(s.drive, 0);

  Swing hard = swingNew();
  // Repeated large drives are capped at MAX_THROW instead of adding up.
  for (int i = 0; i < 20; ++i) swingDrive(hard, 500);
  EXPECT_EQ(hard.drive, MAX_THROW);
}

TEST(Physics, AirTransformStretchesHeldPetAndLeansInFlight) {
  const struct {
    bool held;
    double angle, lift, vx;
    AirTransform want;
  } cases[] = {
      {true, 7, 6, 0, {7, 1, 1, 0.5, 0.08}},     {true, 7, 6.5, 0, {7, 0.94, 1.06, 0.5, 0.08}},
      {false, 7, 0, 20, {0, 1, 1, 0.5, 1}},      {false, 0, 30, 20, {18, 1, 1, 0.5, 0.55}},
      {false, 0, 30, -5, {-7, 1, 1, 0.5, 0.55}},
  };
  for (const auto& c : cases) {
    // When held, the rotation is the given angle with the pivot near the top (oy 0.08), and the
    // pet stretches once lift passes 6: at 6.5 the width is 0.94 and the height 1.06. When not
    // held, the angle argument is ignored. On the ground (lift 0) there is no lean and the pivot
    // is at the feet. In flight the lean follows vx's sign (18 for vx 20, −7 for vx −5) about oy
    // 0.55.
    const AirTransform t = airTransform(c.held, c.angle, c.lift, c.vx);
    EXPECT_NEAR(t.r, c.want.r, 1e-9);
    EXPECT_NEAR(t.sx, c.want.sx, 1e-9);
    EXPECT_NEAR(t.sy, c.want.sy, 1e-9);
    // Pivots are compared exactly, so they must come out as these literal constants.
    EXPECT_EQ(t.ox, c.want.ox);
    EXPECT_EQ(t.oy, c.want.oy);
  }
}

TEST(Physics, ImpactLevelsAndLandingTables) {
  // Thresholds: 21 and up is crash, 10 up to 21 is hard, and below 10 is soft.
  EXPECT_EQ(impactLevel(21), ImpactLevel::crash);
  EXPECT_EQ(impactLevel(20.99), ImpactLevel::hard);
  EXPECT_EQ(impactLevel(10), ImpactLevel::hard);
  EXPECT_EQ(impactLevel(9.99), ImpactLevel::soft);
  EXPECT_EQ(impactLevelFrom(u"crash"), ImpactLevel::crash);
  // An unknown name falls back to soft.
  EXPECT_EQ(impactLevelFrom(u"bogus"), ImpactLevel::soft);
  EXPECT_EQ(impactName(ImpactLevel::hard), u"hard");

  const struct {
    ImpactLevel level;
    size_t steps;
    double firstSx, firstSy;
  } tables[] = {{ImpactLevel::crash, 7, 1.36, 0.64},
                {ImpactLevel::hard, 4, 1.26, 0.74},
                {ImpactLevel::soft, 3, 1.12, 0.88}};
  // Each table is a flat list of 6 values per step; the checks read offsets 2, 3 and 4 of a step
  // as x scale, y scale and rotation.
  for (const auto& t : tables) {
    const std::vector<double>& s = landSteps(t.level);
    ASSERT_EQ(s.size(), t.steps * 6);
    EXPECT_EQ(s[2], t.firstSx);
    EXPECT_EQ(s[3], t.firstSy);
    // Every table ends at rest: scale 1, 1, no rotation.
    EXPECT_EQ(s[s.size() - 4], 1);
    EXPECT_EQ(s[s.size() - 3], 1);
    EXPECT_EQ(s[s.size() - 2], 0);
  }
  const std::vector<double>& crash = landSteps(ImpactLevel::crash);
  // This is the rotation of crash steps 1 to 6: two level steps, then a wobble of −5, 5, −3, 2.
  // The check above already requires step 7 to end at 0.
  EXPECT_EQ((std::vector<double>{crash[4], crash[10], crash[16], crash[22], crash[28], crash[34]}),
            (std::vector<double>{0, 0, -5, 5, -3, 2}));
}
