#pragma once
// Window-independent rules behind the pet's interactions: stroke detection, perching on
// windows, daily counters kept as stored texts, the need hint of the day, the "tonight" time,
// update-note points and the texts shown after a care action. Everything is pure: time and
// stored texts come in as arguments and new values go out.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <array>
#include <optional>
#include <vector>

#include "common/records.h"

namespace kv {

inline constexpr qint64 STROKE_WINDOW_MS = 1600;
inline constexpr int STROKE_TURNS = 4;
inline constexpr double STROKE_MIN_TRAVEL = 6;
inline constexpr double DROP_SNAP = 40;
inline constexpr int VISITOR_LIST_LIMIT = 200;
inline constexpr qint64 LONELY_AFTER_MS = 3 * 3600000LL;
inline constexpr int NOTE_LINES = 4;

// Pointer sweeps over the pet. `turns` holds the times (monotonic ms) of counted direction
// changes; it never needs more than STROKE_TURNS places, so feeding allocates nothing.
struct StrokeTracker {
  std::optional<double> lastX;
  int dir = 0;  // 1, -1, or 0 before the first movement
  double travel = 0;
  std::array<qint64, STROKE_TURNS> turns{};
  int turnCount = 0;
};

struct BoxSize {
  double w = 0, h = 0;
};

// Where the pet stands: the bottom of the work area, or a window's top edge.
struct Perch {
  enum class Kind { floor, window };
  Kind kind = Kind::floor;
  qint64 id = 0;
  double top = 0;
  double left = 0, right = 0;  // the part of the edge inside the work area
  bool video = false;          // lie at the right end instead of walking
  bool placed = false;         // put there by the user
  bool isWindow() const { return kind == Kind::window; }
  bool operator==(const Perch&) const = default;
};

enum class PlacedState { gone, covered, ok };

struct PlacedCheck {
  PlacedState state = PlacedState::gone;
  Perch next;
};

struct NeedHint {
  QString key;     // hungry, sleepy, bored, lonely
  QString title;   // first bubble line
  QString sub;     // second bubble line
  QString action;  // feed, play, pet, or empty
  bool operator==(const NeedHint&) const = default;
};

StrokeTracker strokeNew();
// Feeds one pointer x; true when four reversals of sweeps of at least 6 px fall within
// 1600 ms. Non-finite samples are ignored.
bool strokeFeed(StrokeTracker& s, double x, qint64 at);

// A perch on the front window when there is room for the pet on it, else the floor.
Perch perchFor(const std::optional<WindowRecord>& front, const WorkArea& area, BoxSize box);
// The window whose uncovered top edge the dropped feet stand on (list front to back);
// none for feet that are not finite numbers.
std::optional<Perch> dropTarget(const std::vector<WindowRecord>& windows, double feetX,
                                double feetY, const WorkArea& area, BoxSize box);
// Whether a window perch is still there and uncovered at the feet; `next` follows it.
PlacedCheck placedCheck(const std::vector<WindowRecord>& windows, const Perch& perch, double feetX,
                        const WorkArea& area);
// Distance between two perches of the same window; infinity otherwise.
double perchMoved(const Perch& a, const Perch& b);

// "yyyy-MM-dd" of a local date.
QString todayKey(QDate date);
// The day key of an instant in the user's time zone (libc local time), or in `zone`.
QString todayKey(qint64 epochMs);
QString todayKey(qint64 epochMs, const QTimeZone& zone);

// Daily counters are stored as "<day>|<count>". The count is read from its leading digits
// (after blanks and one optional sign); a stored value of another day, without a count or
// with an unreadable one reads 0, a negative one 0, and counts are capped at DAILY_CAP.
// "2026-11-08|" and "|3" and "x|y|z" all read 0.
inline constexpr int DAILY_CAP = 1'000'000'000;
int dailyCount(const QString& raw, const QString& today);
QString dailyBump(const QString& raw, const QString& today);

// Today's admitted visitors are stored as "<day>|<id>,<id>,...". Returns the new stored text,
// or none when the user was already admitted today. The list keeps the last 200 ids. An id
// that cannot be stored (empty, or holding ',' or '|') is refused as already admitted.
std::optional<QString> visitorOnce(const QString& raw, const QString& today, const QString& uid);

// The first need that applies, or none. lastInteractMs 0 means never touched: never lonely.
std::optional<NeedHint> needHint(const QStringList& needs, qint64 lastInteractMs, qint64 nowMs);

// The next local 22:00 strictly after now, in ms since the epoch.
qint64 tonight(qint64 nowMs);
qint64 tonight(qint64 nowMs, const QTimeZone& zone);

// At most four points from release notes: split at line breaks and at "；" and ";", with
// leading bullets and numbering removed. Stops reading once four points are found.
QStringList noteLines(const QString& notes);

// The text after a care action: the note when there is one, else the effect's text, else
// a text by action.
QString actText(const QString& action, const QString& effect, const QString& note);

}  // namespace kv
