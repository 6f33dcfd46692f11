#pragma once
// The rules of caring for the pet on the desktop, without a window: which items the
// interaction menu offers, the fetch game's ball (thrown, rolling, picked up, where it is
// drawn), stroke runs, tiredness after ball games, and the texts of the need bubble and the
// member expressions. Positions are screen x in logical pixels, speeds per display frame.

#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace kv::care {

inline constexpr double RUN_SPEED = 2.2;    // chasing the ball
inline constexpr double CARRY_SPEED = 1.6;  // bringing it back
inline constexpr double THROW_ROOM = 120;   // least room in front of the pet for a throw
inline constexpr double BALL_SPEED = 6, BALL_HOP = 6;
inline constexpr double ROLL_DRAG = 0.97, HOP_DRAG = 0.9, HOP_FALL = 0.2;
inline constexpr double BOUNCE = 0.5;                     // speed kept at a range end
inline constexpr double PICK_GAP = 10, PICK_SPEED = 1.2;  // close and slow enough to pick up
inline constexpr double RETURN_GAP = 6;                   // close enough to the return target
inline constexpr double BEHIND = 80;                      // default return: behind the pet
inline constexpr double BALL_RADIUS = 3.5;                // sprite pixels
inline constexpr qint64 FETCH_TIMEOUT_MS = 15000;
inline constexpr int GAMES_BEFORE_TIRED = 3;
inline constexpr qint64 TIRED_WINDOW_MS = 600000;
inline constexpr qint64 STROKE_SEND_MS = 10000;  // strokes go out this long after the last
inline constexpr qint64 STROKE_RUN_MS = 60000;   // a run goes on while strokes are closer
inline constexpr int STROKE_RUN_MAX = 6;         // the next one walks the pet away

// The fetch game's ball. `at` is the monotonic time of the throw; `back` the screen x the pet
// carries it to (for its centre), unknown until the pointer was asked.
struct Ball {
  double x = 0, vx = 0, hop = 0;
  bool carried = false;
  std::optional<double> back;
  qint64 at = 0;
};

// A throw from a pet whose centre is at screen x `cx`, facing `dir`, whose centre can reach
// [lo, hi]: with less than THROW_ROOM px ahead it turns round first. The ball starts half a
// box in front of it.
struct Throw {
  int dir = 1;
  Ball ball;
};
Throw throwBall(double cx, int dir, double boxW, double lo, double hi, qint64 now);

// One frame of a rolling ball whose position the pet's centre can reach within [lo, hi]: it
// slows, its hop settles, and at either end it turns back at half speed. True when the pet's
// centre `cx` is close enough to a slow ball to pick it up (the ball is then carried).
bool rollBall(Ball& ball, double lo, double hi, double cx);

// Where the ball is drawn in the window: in the pet's mouth when carried, else on the feet line
// lifted by its hop; none when its centre lies more than a radius outside the window.
struct PetBox {
  double x = 0, y = 0, w = 0, h = 0;  // the pet box in the window
};
std::optional<QPointF> ballInWindow(const Ball& ball, const PetBox& box, double winX, int dir,
                                    double unit, double windowW);

// The stroke run after a stroke at `now`, given the run so far and its last stroke's time.
int strokeRun(int run, qint64 lastAt, qint64 now);

// Drops games older than TIRED_WINDOW_MS; true when GAMES_BEFORE_TIRED or more remain.
bool tired(std::vector<qint64>& games, qint64 now);

// The interaction menu.
enum class MenuItem { wake, pet, feed, ball, express, settings, unwatch, watch, trip, quiet };

struct MenuFacts {
  bool bound = false;
  bool hasPet = false;
  bool asleep = false;         // mode sleep or the pet record sleeps
  bool expressReady = false;   // member expressions ready
  bool onWindow = false;       // perched on a window
  bool videoPerch = false;     // that perch counts as a video player
  bool watchingAlong = false;  // the user asked the pet to watch along on it
  bool dnd = false;            // do-not-disturb is on
};

struct MenuEntry {
  MenuItem item;
  QString icon, label;
  bool wide = false;
};

// The items in their order, each only when it applies.
std::vector<MenuEntry> menuEntries(const MenuFacts& f);
// The grey line under the items; empty for none.
QString menuTip(bool bound, bool hasPet);
// The item's name ("wake", "pet", ...), also the object name of its widget.
QString itemName(MenuItem item);

// The need bubble's button for a hint's action; empty for none.
QString needButton(const QString& action);
// What the pet says with a member expression.
QString expressLine(const QString& key);

}  // namespace kv::care
