/*
 * Turns service records into the Chinese texts of the visits and trips views, and works out the
 * wait before the sync that closes a trip. The functions are free and keep no state. The one
 * shared helper, number, rounds a double to an integer string and turns non-finite values into
 * "0", so a bad figure never prints as nan or overflows the conversion. An unknown status, kind or
 * mode falls back to a default text rather than failing.
 */
#include "ui/pet-window/visits/visit_texts.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace kv::visits {

namespace {
constexpr size_t kNamesShown = 3;
constexpr double kEndGraceMs = 3000;
// Bounds of tripEndWait in milliseconds: 5 s, and 15 min (900000).
constexpr double kEndMinMs = 5000, kEndMaxMs = 15 * 60 * 1000;

// Beyond this a figure is garbage anyway, and the conversion would be undefined.
constexpr double kShownMax = 1e15;

// Clamping before llround keeps the result inside the integer range: 2.5 prints as "3", since
// llround rounds halves away from zero, 1e20 as "1000000000000000", and NaN as "0".
QString number(double v) {
  return std::isfinite(v) ? QString::number(std::llround(std::clamp(v, -kShownMax, kShownMax)))
                          : QStringLiteral("0");
}
}  // namespace

QString visitorName(const VisitRecord& v) {
  // A pet with an empty name falls back to the visitor's nickname, as does a record with no pet.
  if (v.pet && !v.pet->name.isEmpty()) return v.pet->name;
  return v.visitor.nickname;
}

QString heldTitle(size_t count) {
  return QStringLiteral("今天有 ") + QString::number(count) + QStringLiteral(" 位来串门");
}

QString heldNames(const std::vector<VisitRecord>& held) {
  QStringList names;
  // Only the first kNamesShown (3) names are joined with "、": 5 visits give "A、B、C…", 3 give no
  // ellipsis, and none give "".
  for (size_t i = 0; i < std::min(held.size(), kNamesShown); ++i) names << visitorName(held[i]);
  QString out = names.join(QStringLiteral("、"));
  if (held.size() > kNamesShown) out += QStringLiteral("…");
  return out;
}

QString visitText(const VisitRecord& v) {
  // The prefix is empty unless the pet has a name, leaving the nickname alone.
  const QString pet = v.pet && !v.pet->name.isEmpty() ? v.pet->name + QStringLiteral(" · ") : "";
  return pet + v.visitor.nickname;
}

QString visitSub(const VisitRecord& v, const QString& clock) {
  QString what;
  // "trip" and "home" have their own lines; every other kind is read as a look at the page of the
  // user's pet named by target_pet_name.
  if (v.kind == QLatin1String("trip")) {
    what = QStringLiteral("来串门了");
  } else if (v.kind == QLatin1String("home")) {
    what = QStringLiteral("看了你的小窝");
  } else {
    what = QStringLiteral("看了你的") + v.target_pet_name + QStringLiteral("的主页");
  }
  return what + QStringLiteral(" · ") + clock;
}

// Stamped with the local now and of kind "trip", so visitSub shows "来串门了"; the visitor's third
// field is left empty.
VisitRecord guestVisit(const TripGuest& g, double nowSeconds, const QString& ownPetName) {
  VisitRecord v;
  v.kind = QStringLiteral("trip");
  v.at = nowSeconds;
  v.target_pet_name = ownPetName;
  v.stay_until = g.ends_at;
  v.trip_id = g.trip_id;
  v.phrases = g.phrases;
  v.visitor = Visitor{g.visitor.user_id, g.visitor.nickname, QString()};
  v.pet = g.pet;
  return v;
}

QString friendStatus(const QString& status) {
  if (status == QLatin1String("desktop")) return QStringLiteral("在电脑前 · 走进 TA 的屏幕");
  if (status == QLatin1String("app")) return QStringLiteral("在用 App · 走到 TA 的 App 底栏");
  if (status == QLatin1String("home")) return QStringLiteral("都没开 · 去 TA 的小窝做客");
  if (status == QLatin1String("closed")) return QStringLiteral("不接待来访");
  return {};
}

QString friendButton(const QString& status) {
  // Only "home" gets the 小窝 button; every other status, an unknown one included, reads "去串门".
  return status == QLatin1String("home") ? QStringLiteral("去小窝做客") : QStringLiteral("去串门");
}

QString friendsNote(const TripFriends& f) {
  // A running trip replaces the count, with f.active as the name put before "家". With no trip,
  // remaining 2 and minutes 10: "今天还能去 2 次 · 每次 10 分钟 · 只去电子宠物好友家".
  const QString head =
      f.active ? QStringLiteral("正在") + *f.active + QStringLiteral("家串门")
               : QStringLiteral("今天还能去 ") + number(f.remaining) + QStringLiteral(" 次");
  return head + QStringLiteral(" · 每次 ") + number(f.minutes) +
         QStringLiteral(" 分钟 · 只去电子宠物好友家");
}

QString leavingHint(const QString& hostPetName) {
  return QStringLiteral("🎒 去") + hostPetName + QStringLiteral("家玩一会儿～");
}

QString tripNoteTitle(const TripState& t) {
  return QStringLiteral("去") + t.host_pet_name + QStringLiteral("家了");
}

QString tripNoteSub(const TripState& t, const QString& clock) {
  QString where;
  // Only "home" and "app" are told apart; any other mode reads as the host's computer.
  if (t.mode == QLatin1String("home")) {
    where = QStringLiteral("在 TA 的 App 小窝做客");
  } else if (t.mode == QLatin1String("app")) {
    where = QStringLiteral("在 TA 的 App 上玩");
  } else {
    where = QStringLiteral("在 TA 的电脑上玩");
  }
  return where + QStringLiteral(" · ") + clock + QStringLiteral(" 回来");
}

QString reportTitle(const TripState& t) {
  // A recalled trip does not name the host.
  if (t.recalled) return QStringLiteral("被叫回来啦");
  return QStringLiteral("从") + t.host_pet_name + QStringLiteral("家回来啦");
}

QString reportSub(const TripState& t) {
  // A trip lasts a minute at least, whatever the figure says.
  QStringList parts{QStringLiteral("玩了 ") + number(std::max(1.0, t.minutes)) +
                    QStringLiteral(" 分钟")};
  // Flowers and pats appear only when above zero: minutes 0.4 and 3 flowers give "玩了 1 分钟 · 收到 3
  // 朵小红花".
  if (t.flowers > 0)
    parts << QStringLiteral("收到 ") + number(t.flowers) + QStringLiteral(" 朵小红花");
  if (t.pats > 0) parts << QStringLiteral("被摸了 ") + number(t.pats) + QStringLiteral(" 下");
  return parts.join(QStringLiteral(" · "));
}

QString reportMessage(const TripState& t) {
  if (t.message.isEmpty()) return {};
  return t.host_name + QStringLiteral("说：“") + t.message + QStringLiteral("”");
}

qint64 tripEndWait(double endsAtSeconds, qint64 nowWallMs) {
  // End at 1000 s, now 990000 ms: 1000000 + 3000 − 990000 = 13000 ms. An end already past clamps
  // up to 5000, and one an hour away clamps down to 900000.
  const double wait = endsAtSeconds * 1000 + kEndGraceMs - double(nowWallMs);
  // A missing or wild end still gets a sync within the bounds.
  if (!std::isfinite(wait)) return qint64(kEndMaxMs);
  return qint64(std::clamp(wait, kEndMinMs, kEndMaxMs));
}

}  // namespace kv::visits
