/*
 * Steps a held pet's pendulum and a thrown pet's flight once per frame, grades landing impacts,
 * and supplies the squash tables and in-air transforms used for drawing. While dragging, pointer
 * deltas go to swingDrive and swingStep runs each frame. On release, throwVelocity and bodyNew
 * start a Body that bodyStep advances until settled. The impact at landing picks an ImpactLevel
 * whose landSteps are then played. All changing state lives in the caller's Swing and Body.
 */
#include "ui/engine/physics.h"

#include <algorithm>
#include <cmath>

namespace kv::engine {

namespace {
// Maps NaN and infinities to 0.
double finite(double v) { return std::isfinite(v) ? v : 0; }
}  // namespace

Swing swingNew() { return {}; }

void swingDrive(Swing& s, double dx) {
  // Smooths the drive, keeping 40% of the old value and taking 60% of the new delta. Starting from
  // 0, a delta of 10 gives 6.
  s.drive = std::clamp(s.drive * 0.4 + finite(dx) * 0.6, -MAX_THROW, MAX_THROW);
}

void swingStep(Swing& s) {
  // The pet leans against the motion by 2.4 degrees per pixel per frame of drive, up to 30. A
  // drive of 6 gives a target of -14.4.
  const double target = std::clamp(-s.drive * 2.4, -30.0, 30.0);
  // A damped spring: 9% of the gap to the target is added to the velocity, and 14% of the velocity
  // is then lost.
  s.vel = (s.vel + (target - s.angle) * 0.09) * 0.86;
  s.angle += s.vel;
  s.drive *= 0.8;
  // Snapping to exact rest lets the swing end at zero instead of decaying forever.
  if (std::abs(s.angle) < 0.05 && std::abs(s.vel) < 0.05 && std::abs(s.drive) < 0.05) s = {};
}

// Both speeds are scaled by 0.9. Sideways and upward speeds are capped at 26, and a downward fling
// at -8.
ThrowVelocity throwVelocity(double dx, double dyUp) {
  // A downward fling is capped harder: the floor is close and a hard slam looks wrong.
  return {std::clamp(finite(dx) * 0.9, -MAX_THROW, MAX_THROW),
          std::clamp(finite(dyUp) * 0.9, -8.0, MAX_THROW)};
}

Body bodyNew(double x, double lift, double vx, double vy, double minX, double maxX) {
  return {finite(x), finite(lift), finite(vx), finite(vy), finite(minX), finite(maxX), 0};
}

StepOutcome bodyStep(Body& b) {
  StepOutcome out;
  // Gravity and drag act before the move, and the walls and floor are clamped after it.
  b.vy -= GRAVITY;
  b.vx *= AIR_DRAG;
  b.x += b.vx;
  b.lift += b.vy;
  if (b.x < b.minX) {
    b.x = b.minX;
    // Either wall sends the body back inward at 45% of its speed.
    b.vx = std::abs(b.vx) * WALL_BOUNCE;
  } else if (b.x > b.maxX) {
    b.x = b.maxX;
    b.vx = -std::abs(b.vx) * WALL_BOUNCE;
  }
  if (b.lift <= 0) {
    b.lift = 0;
    if (b.vy < 0) {
      // Sliding frames count as contacts too, so only the first two contacts can bounce.
      out.landed = true;
      out.impact = -b.vy;
      ++b.bounces;
      const double up = out.impact * RESTITUTION;
      // An impact of 12 rebounds at 4.08, while an impact of 9 would give 3.06, below 3.2, and
      // stops. A third contact never rebounds.
      b.vy = (up >= 3.2 && b.bounces <= 2) ? up : 0;
      b.vx *= GROUND_FRICTION;
    }
  }
  // Settling can happen on the same frame as a landing whose rebound was cancelled.
  if (b.lift <= 0 && b.vy <= 0 && std::abs(b.vx) < 0.4) {
    b.vy = 0;
    b.vx = 0;
    out.settled = true;
  }
  return out;
}

// An impact of 21 or more is a crash, 10 up to 21 is hard, and anything less (NaN included) is
// soft.
ImpactLevel impactLevel(double impact) {
  if (impact >= 21) return ImpactLevel::crash;
  if (impact >= 10) return ImpactLevel::hard;
  return ImpactLevel::soft;
}

ImpactLevel impactLevelFrom(QStringView name) {
  if (name == u"crash") return ImpactLevel::crash;
  if (name == u"hard") return ImpactLevel::hard;
  return ImpactLevel::soft;
}

QStringView impactName(ImpactLevel level) {
  switch (level) {
    case ImpactLevel::crash:
      return u"crash";
    case ImpactLevel::hard:
      return u"hard";
    case ImpactLevel::soft:
      break;
  }
  return u"soft";
}

const std::vector<double>& landSteps(ImpactLevel level) {
  // Flattened and wide, then tall and narrow, then settling at 1, 1; a crash also wobbles.
  static const std::vector<double> crash = {0, 0, 1.36, 0.64, 0,  0,  //
                                            0, 0, 0.9,  1.12, 0,  0,  //
                                            0, 0, 1.08, 0.93, -5, 0,  //
                                            0, 0, 1,    1,    5,  0,  //
                                            0, 0, 1.03, 0.97, -3, 0,  //
                                            0, 0, 1,    1,    2,  0,  //
                                            0, 0, 1,    1,    0,  0};
  static const std::vector<double> hard = {0, 0, 1.26, 0.74, 0, 0,  //
                                           0, 0, 0.93, 1.09, 0, 0,  //
                                           0, 0, 1.05, 0.96, 0, 0,  //
                                           0, 0, 1,    1,    0, 0};
  static const std::vector<double> soft = {0, 0, 1.12, 0.88, 0, 0,  //
                                           0, 0, 0.97, 1.03, 0, 0,  //
                                           0, 0, 1,    1,    0, 0};
  switch (level) {
    case ImpactLevel::crash:
      return crash;
    case ImpactLevel::hard:
      return hard;
    case ImpactLevel::soft:
      break;
  }
  return soft;
}

AirTransform airTransform(bool held, double swingAngle, double lift, double vx) {
  if (held) {
    // Hanging from the top of the head, drawn slightly longer and thinner once lifted.
    const double stretch = lift > 6 ? 1.06 : 1;
    // The pivot sits at the top centre. Above 6 pixels of lift the pet is drawn at 0.94 wide by
    // 1.06 tall.
    return {finite(swingAngle), 2 - stretch, stretch, 0.5, 0.08};
  }
  // On the floor, or with a NaN lift, the pet is drawn untransformed with its pivot at the bottom.
  if (!(lift > 0)) return {0, 1, 1, 0.5, 1};
  // In flight the pet tilts 1.4 degrees per pixel per frame of sideways speed, up to 18 degrees.
  return {std::clamp(finite(vx) * 1.4, -18.0, 18.0), 1, 1, 0.5, 0.55};
}

}  // namespace kv::engine
