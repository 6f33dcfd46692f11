#pragma once
// The visitor window's rules: what an arrival holds, how long a group stays, from which side it
// comes and where it stops, and the texts of its tags and card. Pure functions.

#include <QJsonValue>
#include <QString>
#include <optional>
#include <vector>

#include "common/records.h"
#include "ui/api/service_records.h"

namespace kv::visitor {

inline constexpr double STAY_MS = 60000;  // page visitors
inline constexpr double MIN_STAY_MS = 20000;
inline constexpr double MAX_STAY_MS = 600000;
inline constexpr double WALK_SPEED = 1.3;  // logical pixels per display frame
inline constexpr double FRAME_MS = 170;
inline constexpr double HAPPY_MS = 1800;
inline constexpr double CARD_STAY_MS = 15000;  // an open card keeps the guests at least this long
inline constexpr double SAY_MS = 1600;
inline constexpr double WIN_W = 300;
inline constexpr double WIN_H = 300;
inline constexpr double EDGE_GAP = 4;  // off screen beyond the work area's edge
inline constexpr double BESIDE_PET =
    0.55;  // of a box width between the pet's centre and the window
inline constexpr int MAX_GUESTS = 2;
// Visitors waiting for their walk: about ten groups, a quarter of an hour.
inline constexpr int MAX_WAITING = 20;

// The payload of `visitor-arrive`.
struct VisitorArrival {
  std::vector<VisitRecord> visitors;
  WorkArea area;
  QString size = QStringLiteral("medium");
  double petX = 0;
};

// nullopt for anything without a non-empty list of visitors, or without a usable work area.
std::optional<VisitorArrival> arrivalFrom(const QJsonValue& v);

// How long a group stays: until the latest `stay_until` among them (trip guests), within
// MIN_STAY_MS and MAX_STAY_MS; STAY_MS without one.
double stayMsFor(const std::vector<VisitRecord>& group, qint64 nowWallMs);

struct Route {
  int dir = -1;        // walking and facing direction: -1 comes from the right, walking left
  double exitX = 0;    // window x just off screen
  double targetX = 0;  // window x beside the pet
};
// From the right when the pet stands at or right of the work area's middle; the window stops
// on the pet's outer side, about half a body away, and never leaves the work area.
Route routeFor(const WorkArea& area, double petX, double boxW);
// The same from the given side.
Route routeFor(const WorkArea& area, double petX, double boxW, bool fromRight);

// The window x nearest to `x` at which the guests' boxes (window x from `lo` to `hi`) stand
// clear of every screen span in `keepOff` (a gap between) and on the work area; `x` when there
// is none.
double clearOf(double x, double lo, double hi,
               const std::vector<std::pair<double, double>>& keepOff, const WorkArea& area);

// Tags: the grey line of an avatar bubble, and a name tag's line after the pet's name: its
// words, " · " and the nickname.
QString avatarLine(const VisitRecord& v);
QString nameTagPhrase(const VisitRecord& v);
QString nameTagLine(const VisitRecord& v);

// The card: its title, its row and the row's grey line.
QString cardTitle(const VisitRecord& v);
QString cardRow(const VisitRecord& v);
QString cardSub(const VisitRecord& v);
// Hours and minutes of a service time (Unix seconds), local time.
QString clockText(double unixSeconds);

bool isTrip(const VisitRecord& v);

}  // namespace kv::visitor
