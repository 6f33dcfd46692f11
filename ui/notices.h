#pragma once
// The pet window's notice entries between syncs: which bubble up now, which wait for the end
// of a quiet time, and which were dealt with elsewhere. No timers, windows or storage here;
// the caller passes whether it is quiet and keeps the queue.

#include <QString>
#include <QStringList>
#include <QTime>
#include <vector>

#include "ui/api/notice_records.h"

namespace kv::notices {

inline constexpr int BUBBLE_MS = 8000;
inline constexpr int SEEN_LIMIT = 400;
// Most item ids a sync reports as open.
inline constexpr int OPEN_IDS_LIMIT = 40;

struct Queue {
  std::vector<Notice> open;  // on show: badge and card
  std::vector<Notice> held;  // arrived during quiet time, not bubbled yet
  QStringList seen;          // seen keys, oldest first, at most SEEN_LIMIT
};

struct Summary {
  QString title;
  QString sub;
  qint64 count = 0;
  bool high = false;
};

// "id:count": a conversation that grows under the same id counts as new.
QString seenKey(const Notice& n);

// The stored form of the seen list is a JSON array of texts. A value that does not parse, or
// is not an array, is an empty list; elements that are not texts are skipped; only the last
// SEEN_LIMIT keys are kept.
QStringList seenFromJson(const QString& stored);
QString seenToJson(const QStringList& seen);

Queue queueNew(const QStringList& seen = {});

// Whether a local time falls in the quiet span. Each of start and end is "H:M": the hour
// times 60 plus the minutes, where a part that is missing or not all digits counts as 0
// ("7" is 07:00, "abc" and "" are midnight). Out-of-range parts are taken as written, so
// "25:99" is minute 1599, which no clock time reaches. Equal start and end is never quiet.
bool inQuiet(const QuietHours& quiet, QTime now);
bool inQuiet(const QuietHours& quiet, int minuteOfDay);

// Takes in a sync's entries (in the service's order) and returns those to bubble now,
// newest first (ties keep the incoming order). When the same id arrives twice in one batch
// the later entry wins and only it can be in the result.
std::vector<Notice> accept(Queue& q, const std::vector<Notice>& incoming, bool quiet);
// Moves the held entries to the end of `open`, newest first, and returns them.
std::vector<Notice> release(Queue& q);
// Removes every entry that stands for any of the ids; an empty list changes nothing.
void close(Queue& q, const QStringList& ids);
// Item ids of the entries on the desktop (open first, then held), each once, at most 40.
QStringList openIds(const Queue& q);
// One bubble standing for the entries. An empty list gives "有 0 条新提醒" with count 0.
Summary summary(const std::vector<Notice>& entries);

}  // namespace kv::notices
