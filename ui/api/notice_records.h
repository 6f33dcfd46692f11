#pragma once
// Notice entries and quiet hours as the service sends them. Decoding never fails: absent,
// null or mistyped fields take the defaults written next to them.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace kv {

// One notice entry; one entry may stand for several items of one conversation.
struct Notice {
  QString id;
  // Item ids the entry stands for; the last is the target for opening on the phone. Texts are
  // kept, whole numbers become their decimal text, empty texts and other values are dropped.
  QStringList ids;
  // Messages counted. Anything but a finite number is 0; negatives are 0, fractions are cut
  // to the whole number below, and values above COUNT_CAP are COUNT_CAP, so the seen key
  // ("id:count") is always a plain integer.
  qint64 count = 0;
  QString priority;       // "high" is shown even in quiet time
  double created_at = 0;  // Unix seconds; anything but a finite number >= 0 is 0
  QString text;
  QString category;
  QString category_name;
  QString reaction;
  QString web;
  bool operator==(const Notice&) const = default;
};

inline constexpr qint64 COUNT_CAP = 1'000'000'000;

// Scheduled quiet hours; start and end are local "HH:MM" texts ("" when absent).
struct QuietHours {
  bool enabled = false;  // only a JSON true enables
  QString start;
  QString end;
  bool operator==(const QuietHours&) const = default;
};

Notice noticeFrom(const QJsonObject& o);
// Elements that are not objects are skipped.
std::vector<Notice> noticesFrom(const QJsonArray& a);
QuietHours quietHoursFrom(const QJsonObject& o);

QJsonObject toJson(const Notice& n);
QJsonObject toJson(const QuietHours& q);

}  // namespace kv
