/*
 * Pure helpers for the visitor window: they parse an arrival payload, work out how long a group
 * stays, plan the walk to a stop beside the pet, find a spot clear of given spans, and write the
 * texts of tags and card. The parsing and geometry functions reject non-finite or empty values, so
 * what they return holds finite numbers and a positive area. The text functions branch on the
 * visit's kind: "trip" and "home" have their own texts, and any other kind reads as a visit to a
 * pet's page.
 */
#include "ui/visitor-window/visitor_rules.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <optional>

namespace kv::visitor {

std::optional<VisitorArrival> arrivalFrom(const QJsonValue& v) {
  const QJsonObject o = v.toObject();
  const QJsonArray list = o.value(QStringLiteral("visitors")).toArray();
  if (list.isEmpty()) return std::nullopt;
  VisitorArrival a;
  // Items that are not objects are skipped; if none is left, the arrival is rejected, just as an
  // empty list is.
  for (const QJsonValue& item : list)
    if (item.isObject()) a.visitors.push_back(visitRecordFrom(item));
  if (a.visitors.empty()) return std::nullopt;
  const QJsonValue area = o.value(QStringLiteral("area"));
  if (!area.isObject()) return std::nullopt;
  a.area = workAreaFrom(area.toObject());
  if (!std::isfinite(a.area.x) || !std::isfinite(a.area.y) || !std::isfinite(a.area.width) ||
      !std::isfinite(a.area.height) || a.area.width <= 0 || a.area.height <= 0)
    return std::nullopt;
  const QString size = o.value(QStringLiteral("size")).toString();
  if (!size.isEmpty()) a.size = size;
  // A missing or non-numeric petX, and a non-finite one on the next line, both fall back to the
  // middle of the work area.
  const double petX = o.value(QStringLiteral("petX")).toDouble(a.area.x + a.area.width / 2);
  a.petX = std::isfinite(petX) ? petX : a.area.x + a.area.width / 2;
  return a;
}

// stay_until is in Unix seconds and nowWallMs in milliseconds. With a latest stay_until of 1000 s
// and now at 990000 ms, 10000 ms is left, which is clamped up to 20000. A group with no finite
// stay_until gets STAY_MS.
double stayMsFor(const std::vector<VisitRecord>& group, qint64 nowWallMs) {
  std::optional<double> latest;
  for (const VisitRecord& v : group)
    if (v.stay_until && std::isfinite(*v.stay_until))
      latest = latest ? std::max(*latest, *v.stay_until) : *v.stay_until;
  if (!latest) return STAY_MS;
  return std::clamp(*latest * 1000 - double(nowWallMs), MIN_STAY_MS, MAX_STAY_MS);
}

Route routeFor(const WorkArea& area, double petX, double boxW) {
  // For an area at x 0 and 1920 wide, the middle is 960: a pet at 1200 brings the guests from the
  // right, and a pet at 300 brings them from the left.
  return routeFor(area, petX, boxW, petX >= area.x + area.width / 2);
}

Route routeFor(const WorkArea& area, double petX, double boxW, bool fromRight) {
  Route r;
  r.dir = fromRight ? -1 : 1;
  // Area at x 0, 1920 wide, boxW 100. From the right with the pet at 1200: exit at 1924, target
  // 1200 + 55 = 1255. From the left with the pet at 300: exit at −304, target 300 − 55 − 300 =
  // −55, which the clamp below raises to 0.
  r.exitX = fromRight ? area.x + area.width + EDGE_GAP : area.x - WIN_W - EDGE_GAP;
  const double target = fromRight ? petX + BESIDE_PET * boxW : petX - BESIDE_PET * boxW - WIN_W;
  // A work area narrower than the window keeps its left edge.
  r.targetX = std::max(area.x, std::min(target, area.x + area.width - WIN_W));
  return r;
}

bool isTrip(const VisitRecord& v) { return v.kind == QLatin1String("trip"); }

QString avatarLine(const VisitRecord& v) {
  if (isTrip(v)) return QStringLiteral("来串门了");
  if (v.kind == QLatin1String("home")) return QStringLiteral("来你的小窝看了看");
  return QStringLiteral("看了") + v.target_pet_name + QStringLiteral("的主页");
}

// The candidates are x itself plus, for each span, the spot that ends the boxes a gap before the
// span and the spot that starts them a gap after it. A candidate off the area or overlapping any
// span is dropped. The 0.01 slack lets a box that touches exactly at the gap count as clear. The
// nearest candidate wins, and since the comparison is strict, x wins ties. Example: x 100, lo 50,
// hi 250, span 300–400 gives candidates 46 and 354, and 46 is chosen (boxes at 96–296).
double clearOf(double x, double lo, double hi,
               const std::vector<std::pair<double, double>>& keepOff, const WorkArea& area) {
  constexpr double gap = 4;
  std::vector<double> tries{x};
  for (const auto& [from, to] : keepOff) {
    tries.push_back(from - hi - gap);
    tries.push_back(to - lo + gap);
  }
  std::optional<double> best;
  for (const double c : tries) {
    if (c + lo < area.x || c + hi > area.x + area.width) continue;
    const bool clear = std::none_of(keepOff.begin(), keepOff.end(), [&](const auto& k) {
      return c + lo < k.second + gap - 0.01 && c + hi > k.first - gap + 0.01;
    });
    if (clear && (!best || std::abs(c - x) < std::abs(*best - x))) best = c;
  }
  return best.value_or(x);
}

QString nameTagPhrase(const VisitRecord& v) {
  if (isTrip(v)) return QStringLiteral("来串门了");
  if (v.kind == QLatin1String("home")) return QStringLiteral("来你的小窝做客啦");
  return QStringLiteral("来看你的主页啦");
}

QString nameTagLine(const VisitRecord& v) {
  return nameTagPhrase(v) + QStringLiteral(" · ") + v.visitor.nickname;
}

QString cardTitle(const VisitRecord& v) {
  // The pet's name and the separator lead the title only when the visit has a pet.
  const QString pet = v.pet ? v.pet->name + QStringLiteral(" · ") : QString();
  return pet + v.visitor.nickname;
}

QString clockText(double unixSeconds) {
  // A non-finite time gives an empty string. Otherwise the milliseconds are cut toward zero and
  // shown as hours and minutes in local time.
  if (!std::isfinite(unixSeconds)) return {};
  return QDateTime::fromMSecsSinceEpoch(qint64(unixSeconds * 1000))
      .toLocalTime()
      .toString(QStringLiteral("HH:mm"));
}

QString cardRow(const VisitRecord& v) {
  // A trip without stay_until shows its arrival time instead.
  if (isTrip(v)) return QStringLiteral("来串门，待到 ") + clockText(v.stay_until.value_or(v.at));
  if (v.kind == QLatin1String("home")) return clockText(v.at) + QStringLiteral(" 来你的小窝做客");
  return clockText(v.at) + QStringLiteral(" 看了") + v.target_pet_name + QStringLiteral("的主页");
}

QString cardSub(const VisitRecord& v) {
  return isTrip(v) ? QStringLiteral("摸摸它、送朵小红花，它回家会告诉主人")
                   : QStringLiteral("同一个人一天只来一次");
}

}  // namespace kv::visitor
