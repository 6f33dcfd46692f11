#pragma once
// The assembled pet with the service's answers for visits and trips at hand: syncs that carry
// visitors, guests and trips, the arrivals sent to the visitor window, and the sync chain slowed
// to an hour so that only the syncs a test causes happen.

#include <QDateTime>
#include <QJsonArray>

#include "tests/support/parts_fixture.h"

namespace kv::test {

inline QJsonObject visitJson(int uid, const QString& nickname, const QString& petName = {},
                             const QString& kind = QStringLiteral("home"), double at = 1790000000) {
  QJsonObject v{{"kind", kind},
                {"at", at},
                {"target_pet_name", "团子"},
                {"visitor", QJsonObject{{"user_id", uid}, {"nickname", nickname}, {"avatar", ""}}}};
  v.insert("pet", petName.isEmpty() ? QJsonValue()
                                    : QJsonValue(QJsonObject{{"pet_id", uid + 100},
                                                             {"name", petName},
                                                             {"sprite", QJsonObject{}},
                                                             {"equipped", QJsonObject{}}}));
  return v;
}

inline QJsonObject guestJson(int tripId, int uid, const QString& nickname, const QString& petName,
                             double endsAt) {
  return QJsonObject{{"trip_id", tripId},
                     {"ends_at", endsAt},
                     {"phrases", QJsonArray{"玩得开心", "早点回家"}},
                     {"visitor", QJsonObject{{"user_id", uid}, {"nickname", nickname}}},
                     {"pet", QJsonObject{{"pet_id", uid + 100}, {"name", petName}}}};
}

class VisitsFixture : public PartsFixture {
 public:
  VisitsFixture() {
    serve("session", QJsonObject{{"poll_seconds", 3600}, {"idle_poll_seconds", 3600}});
  }

  double nowS() const { return double(loop.wallMs()) / 1000; }

  // Boots with a first answer that takes the visit cursor (and whatever else is given).
  void bootWith(QJsonObject first = {}) {
    first.insert("changed", true);
    first.insert("v", QStringLiteral("fp0"));
    if (!first.contains("vcursor")) first.insert("vcursor", 1);
    serve("sync", first);
    boot();
    settleCalls();
  }
  // One sync with this answer, run to its end without moving time on.
  void syncWith(QJsonObject data) {
    data.insert("changed", true);
    data.insert("v", QString("fp%1").arg(++fp));
    serve("sync", data);
    parts->sync.syncOnce();
    settleCalls();
  }
  std::vector<QJsonObject> arrivals() const {
    std::vector<QJsonObject> out;
    for (const auto& [name, payload] : bridge.events)
      if (name == "visitor-arrive") out.push_back(payload.toObject());
    return out;
  }
  static QStringList nicknames(const QJsonObject& arrival) {
    QStringList out;
    for (const QJsonValue& v : arrival.value("visitors").toArray())
      out << v.toObject().value("visitor").toObject().value("nickname").toString();
    return out;
  }
  QStringList logLines(const QString& prefix) const {
    QStringList out;
    for (const auto& c : bridge.callsOf("debug_log")) {
      const QString line = c.args.value("line").toString();
      if (line.startsWith(prefix)) out << line;
    }
    return out;
  }
  size_t syncs() const { return requests("sync").size(); }
  // The last sync asked for a full answer (an empty fingerprint).
  bool lastSyncFull() const {
    const auto r = requests("sync");
    return !r.empty() && r.back().value("path").toString().contains("v=&");
  }
  static QString clock(double unixSeconds) {
    return QDateTime::fromSecsSinceEpoch(qint64(unixSeconds)).toString("HH:mm");
  }

  int fp = 0;
};

}  // namespace kv::test
