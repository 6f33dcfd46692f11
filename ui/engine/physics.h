#pragma once
// Picking up, swinging, throwing, falling and landing. Units are logical pixels and display
// frames: every step is applied once per drawn frame (tuned for 60 a second) and is never scaled by
// elapsed time. Nothing here allocates, so the frame loop can call it freely.

#include <QStringView>
#include <vector>

namespace kv::engine {

inline constexpr double GRAVITY = 0.9;
inline constexpr double AIR_DRAG = 0.992;
inline constexpr double GROUND_FRICTION = 0.78;
inline constexpr double RESTITUTION = 0.34;
inline constexpr double WALL_BOUNCE = 0.45;
inline constexpr double MAX_THROW = 26;

// The held pet's pendulum: angle in degrees (drawn as rotation), vel in degrees per frame,
// drive the smoothed horizontal pointer speed in pixels per frame.
struct Swing {
  double angle = 0, vel = 0, drive = 0;
};

// A flying or falling pet. lift is the height above the floor line and vy is positive
// upwards; x is the window x; [minX, maxX] is the walk range.
struct Body {
  double x = 0, lift = 0, vx = 0, vy = 0, minX = 0, maxX = 0;
  int bounces = 0;  // ground contacts so far
};

struct StepOutcome {
  bool landed = false;  // touched the ground while moving down
  double impact = 0;    // downward speed at that contact, 0 otherwise
  bool settled = false;
};

enum class ImpactLevel { crash, hard, soft };

// Rotation in degrees (clockwise), scales, and the pivot as fractions of the pet box.
struct AirTransform {
  double r = 0, sx = 1, sy = 1, ox = 0.5, oy = 1;
};

struct ThrowVelocity {
  double vx = 0, vy = 0;
};

Swing swingNew();
void swingDrive(Swing& swing, double dx);
void swingStep(Swing& swing);

// dyUp is positive for an upward fling.
ThrowVelocity throwVelocity(double dx, double dyUp);

// Non-finite numbers are taken as 0 so that a bad pointer sample cannot make a body that
// never settles.
Body bodyNew(double x, double lift, double vx, double vy, double minX, double maxX);
StepOutcome bodyStep(Body& body);

ImpactLevel impactLevel(double impact);
// "crash" and "hard" name their levels; any other text is soft.
ImpactLevel impactLevelFrom(QStringView name);
QStringView impactName(ImpactLevel level);

// The landing squash of a level in the 6-number step format (dx, dy, sx, sy, r, turned),
// played one step per 60 ms. The tables are constants.
const std::vector<double>& landSteps(ImpactLevel level);

AirTransform airTransform(bool held, double swingAngle, double lift, double vx);

}  // namespace kv::engine
