/*
 * Keeps the pet window's notice queue between syncs. `accept` places each new entry of a sync
 * either in `open` to bubble now, or in `held` when it arrives during quiet time and is not high
 * priority. Every "id:count" key goes into the seen list so that the same entry never bubbles
 * twice. `release` moves the held entries to `open` once quiet time ends. `close` drops entries
 * whose items were dealt with elsewhere. `openIds` and `summary` read the queue for the sync and
 * for the bubble. The seen list is stored as JSON and trimmed to its last SEEN_LIMIT keys.
 */
#include "ui/notices.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

namespace kv::notices {

namespace {

// The exact text "high" is required; any other spelling or case counts as normal priority.
bool isHigh(const Notice& n) { return n.priority == u"high"; }

// A stable sort, so entries with equal `created_at` keep their incoming order.
void sortNewestFirst(std::vector<Notice>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const Notice& a, const Notice& b) { return a.created_at > b.created_at; });
}

// Drops from the front, which holds the oldest keys. For example, 405 keys with a limit of 400
// lose their first 5.
void keepLast(QStringList& list, qsizetype limit) {
  if (list.size() > limit) list.remove(0, list.size() - limit);
}

// Minutes of "H:M"; see inQuiet.
int minuteOf(const QString& text) {
  // A part counts only when it is 1 to 6 digits after trimming, which keeps `toInt` well inside
  // int. Anything else counts as 0: "-5" and "1a" give 0, while " 08 " gives 8.
  const auto part = [](QStringView p) -> int {
    p = p.trimmed();
    if (p.isEmpty() || p.size() > 6) return 0;
    for (const QChar c : p)
      if (c < u'0' || c > u'9') return 0;
    return p.toInt();
  };
  const qsizetype colon = text.indexOf(u':');
  // With no colon the whole text is hours, so "7" gives 420.
  if (colon < 0) return part(text) * 60;
  QStringView minutes = QStringView(text).sliced(colon + 1);
  // "8:00:30" keeps its minutes; seconds do not matter here.
  if (const qsizetype second = minutes.indexOf(u':'); second >= 0) minutes = minutes.first(second);
  return part(QStringView(text).first(colon)) * 60 + part(minutes);
}

}  // namespace

QString seenKey(const Notice& n) { return n.id + u':' + QString::number(n.count); }

QStringList seenFromJson(const QString& stored) {
  QStringList out;
  const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
  if (!doc.isArray()) return out;
  for (const QJsonValue& v : doc.array())
    if (v.isString()) out.append(v.toString());
  keepLast(out, SEEN_LIMIT);
  return out;
}

QString seenToJson(const QStringList& seen) {
  return QString::fromUtf8(
      QJsonDocument(QJsonArray::fromStringList(seen)).toJson(QJsonDocument::Compact));
}

Queue queueNew(const QStringList& seen) {
  Queue q;
  q.seen = seen;
  keepLast(q.seen, SEEN_LIMIT);
  return q;
}

bool inQuiet(const QuietHours& quiet, QTime now) {
  if (!now.isValid()) return false;
  return inQuiet(quiet, now.hour() * 60 + now.minute());
}

// Example: start "22:00" and end "7:00" give 1320 and 420. Since start > end, minute 30 (00:30)
// and 1350 (22:30) are quiet, and 720 (noon) is not.
bool inQuiet(const QuietHours& quiet, int minuteOfDay) {
  if (!quiet.enabled) return false;
  const int start = minuteOf(quiet.start);
  const int end = minuteOf(quiet.end);
  if (start == end) return false;
  if (start < end) return start <= minuteOfDay && minuteOfDay < end;
  return minuteOfDay >= start || minuteOfDay < end;  // the span crosses midnight
}

std::vector<Notice> accept(Queue& q, const std::vector<Notice>& incoming, bool quiet) {
  // A large batch must stay linear: entries are looked up by id through a hash, replaced
  // entries are only marked, and the lists are compacted once at the end.
  struct Slot {
    // A slot records which list an entry sits in and at what index. One id can have several slots
    // because the queue may already hold duplicates.
    bool held;
    size_t index;
  };
  QHash<QString, std::vector<Slot>> byId;
  // The gone flags run parallel to `open` and `held`. Each time `add` appends an entry it also
  // pushes a 0, so the flags keep the same length as their lists.
  std::vector<char> openGone(q.open.size(), 0), heldGone(q.held.size(), 0);
  for (size_t i = 0; i < q.open.size(); ++i) byId[q.open[i].id].push_back({false, i});
  for (size_t i = 0; i < q.held.size(); ++i) byId[q.held[i].id].push_back({true, i});
  QSet<QString> seen(q.seen.begin(), q.seen.end());
  std::vector<size_t> bubbled;  // indices into open

  const auto add = [&](const Notice& n, bool toHeld) {
    std::vector<Notice>& list = toHeld ? q.held : q.open;
    list.push_back(n);
    (toHeld ? heldGone : openGone).push_back(0);
    byId[n.id].push_back({toHeld, list.size() - 1});
    return list.size() - 1;
  };

  for (const Notice& n : incoming) {
    const QString key = seenKey(n);
    const bool holdIt = quiet && !isHigh(n);
    // A reference into `byId`. `add` inserts into the same hash, which may rehash and leave this
    // reference dangling.
    std::vector<Slot>& where = byId[n.id];  // not used after add(): it may rehash
    if (seen.contains(key)) {
      // Known already (e.g. after a restart): back on the list, but no second bubble.
      if (where.empty()) add(n, holdIt);
      continue;
    }
    seen.insert(key);
    q.seen.append(key);
    // A new key marks every entry with the same id as gone, including one added earlier in this
    // batch. This is why the later duplicate wins.
    for (const Slot& s : where) (s.held ? heldGone : openGone)[s.index] = 1;
    where.clear();
    const size_t at = add(n, holdIt);
    if (!holdIt) bubbled.push_back(at);
  }

  std::vector<Notice> result;
  // Indices stay valid because compaction only happens afterwards. An entry bubbled earlier in the
  // batch and then replaced is filtered out here.
  for (size_t i : bubbled)
    if (!openGone[i]) result.push_back(q.open[i]);
  // An in-place removal that keeps order: the survivors shift forward and the list is cut to their
  // count.
  const auto compact = [](std::vector<Notice>& list, const std::vector<char>& gone) {
    size_t w = 0;
    for (size_t r = 0; r < list.size(); ++r)
      if (!gone[r]) {
        if (w != r) list[w] = std::move(list[r]);
        ++w;
      }
    list.resize(w);
  };
  compact(q.open, openGone);
  compact(q.held, heldGone);
  // The lookup set was filled before the loop, so trimming here cannot hide a key from lookups
  // later in the same batch.
  keepLast(q.seen, SEEN_LIMIT);
  sortNewestFirst(result);
  return result;
}

std::vector<Notice> release(Queue& q) {
  // The moved-from `held` is cleared to leave it in a known empty state.
  std::vector<Notice> out = std::move(q.held);
  q.held.clear();
  sortNewestFirst(out);
  q.open.insert(q.open.end(), out.begin(), out.end());
  return out;
}

// Matching is on each entry's `ids`, the items it stands for, not on its own `id`. One matching
// item is enough to remove the whole entry.
void close(Queue& q, const QStringList& ids) {
  if (ids.isEmpty()) return;
  const QSet<QString> gone(ids.begin(), ids.end());
  const auto standsFor = [&](const Notice& n) {
    return std::any_of(n.ids.begin(), n.ids.end(),
                       [&](const QString& id) { return gone.contains(id); });
  };
  std::erase_if(q.open, standsFor);
  std::erase_if(q.held, standsFor);
}

// The `open` list is read before `held`. An id shared by several entries is listed once, at its
// first place, and reading stops as soon as the limit is reached.
QStringList openIds(const Queue& q) {
  QStringList out;
  QSet<QString> met;
  for (const std::vector<Notice>* list : {&q.open, &q.held})
    for (const Notice& n : *list)
      for (const QString& id : n.ids) {
        if (met.contains(id)) continue;
        met.insert(id);
        out.append(id);
        if (out.size() == OPEN_IDS_LIMIT) return out;
      }
  return out;
}

Summary summary(const std::vector<Notice>& entries) {
  Summary s;
  for (const Notice& n : entries) {
    // Each entry counts at least 1, even with a count of 0 or below.
    s.count += std::max<qint64>(1, n.count);
    s.high = s.high || isHigh(n);
  }
  if (entries.size() == 1) {
    s.title = entries.front().text;
    s.sub = entries.front().category_name;
    return s;
  }
  // Categories keep the order in which they first appear. The stable sort by sum keeps that order
  // for ties, and only the top 3 are shown. For example, sums A 2, B 5, C 2, D 1 give "B 5 · A 2 ·
  // C 2".
  struct Category {
    QString name;
    qint64 sum;
  };
  std::vector<Category> cats;
  QHash<QString, size_t> at;
  for (const Notice& n : entries) {
    const auto it = at.constFind(n.category_name);
    const qint64 c = std::max<qint64>(1, n.count);
    if (it == at.constEnd()) {
      at.insert(n.category_name, cats.size());
      cats.push_back({n.category_name, c});
    } else {
      cats[*it].sum += c;
    }
  }
  std::stable_sort(cats.begin(), cats.end(),
                   [](const Category& a, const Category& b) { return a.sum > b.sum; });
  QStringList parts;
  for (size_t i = 0; i < cats.size() && i < 3; ++i)
    parts.append(cats[i].name + u' ' + QString::number(cats[i].sum));
  s.title = QStringLiteral("有 ") + QString::number(s.count) + QStringLiteral(" 条新提醒");
  s.sub = parts.join(QStringLiteral(" · "));
  return s;
}

}  // namespace kv::notices
