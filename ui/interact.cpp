/*
 * Holds the interaction rules of the desktop pet. These detect stroking from back-and-forth
 * pointer motion and choose and re-check window tops to perch on. They also keep per-day counters
 * and visitor lists as "day|value" strings, give need hints, find the next 22:00 and build short
 * display texts. Callers own all state: the StrokeTracker fed with each pointer sample, the window
 * list, and the stored strings, which the day functions read and return anew. placedCheck treats
 * windows earlier in the list as covering later ones.
 */
#include "ui/interact.h"

#include <QDateTime>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

// ---- Stroke ---------------------------------------------------------------------------

StrokeTracker strokeNew() { return {}; }

// The first finite sample only sets lastX. It returns true once STROKE_TURNS counted reversals lie
// within STROKE_WINDOW_MS, then clears the count so the next stroke starts from zero.
bool strokeFeed(StrokeTracker& s, double x, qint64 at) {
  if (!std::isfinite(x)) return false;
  if (!s.lastX) {
    s.lastX = x;
    return false;
  }
  const double dx = x - *s.lastX;
  s.lastX = x;
  if (dx == 0) return false;
  const int d = dx > 0 ? 1 : -1;
  // Movement in the current direction only lengthens the sweep.
  if (d == s.dir) {
    s.travel += std::abs(dx);
    return false;
  }
  // Reversals after tiny sweeps (jitter) start a new sweep but do not count.
  if (s.dir != 0 && s.travel >= STROKE_MIN_TRAVEL && s.turnCount < STROKE_TURNS)
    s.turns[s.turnCount++] = at;
  s.dir = d;
  s.travel = std::abs(dx);
  int kept = 0;
  // Drops reversal times older than the window, compacting the array in place.
  for (int i = 0; i < s.turnCount; ++i)
    if (at - s.turns[i] <= STROKE_WINDOW_MS) s.turns[kept++] = s.turns[i];
  s.turnCount = kept;
  if (s.turnCount >= STROKE_TURNS) {
    s.turnCount = 0;
    return true;
  }
  return false;
}

// ---- Perches --------------------------------------------------------------------------

namespace {

// The horizontal extent is clipped to the work area, so a window partly on another monitor offers
// only its visible part.
Perch windowPerch(const WindowRecord& w, const WorkArea& area) {
  Perch p;
  p.kind = Perch::Kind::window;
  p.id = w.id;
  p.top = w.y;
  p.left = std::max(area.x, w.x);
  p.right = std::min(area.x + area.width, w.x + w.width);
  return p;
}

bool contains(const WindowRecord& w, double x, double y) {
  return x >= w.x && x <= w.x + w.width && y >= w.y && y <= w.y + w.height;
}

}  // namespace

// Each rejection returns a default Perch, which is not a window.
Perch perchFor(const std::optional<WindowRecord>& front, const WorkArea& area, BoxSize box) {
  if (!front || front->fullscreen) return {};
  const WindowRecord& f = *front;
  const double cx = f.x + f.width / 2;
  if (cx < area.x || cx > area.x + area.width) return {};  // its middle is on another monitor
  if (f.y - area.y < box.h + 16) return {};                // no room above it
  if (f.y > area.y + area.height - 40) return {};          // almost off the bottom
  if (f.width < box.w + 40) return {};
  Perch p = windowPerch(f, area);
  // The clipped width must leave 20 pixels beyond the pet's box.
  if (p.right - p.left < box.w + 20) return {};
  p.video = f.video;
  return p;
}

// A window qualifies when the feet lie within its horizontal span and between DROP_SNAP above its
// top and its bottom edge.
std::optional<Perch> dropTarget(const std::vector<WindowRecord>& windows, double feetX,
                                double feetY, const WorkArea& area, BoxSize box) {
  if (!std::isfinite(feetX) || !std::isfinite(feetY)) return std::nullopt;
  for (const WindowRecord& w : windows) {
    if (feetX < w.x || feetX > w.x + w.width) continue;
    if (feetY < w.y - DROP_SNAP || feetY > w.y + w.height) continue;
    // The first window under the feet decides, even when its top edge is out of reach.
    if (std::abs(feetY - w.y) > DROP_SNAP) return std::nullopt;
    if (w.fullscreen || w.y - area.y < box.h) return std::nullopt;
    Perch p = windowPerch(w, area);
    if (p.right - p.left < box.w + 20) return std::nullopt;
    p.placed = true;
    return p;
  }
  return std::nullopt;
}

PlacedCheck placedCheck(const std::vector<WindowRecord>& windows, const Perch& perch, double feetX,
                        const WorkArea& area) {
  // gone covers a perch that is not a window, a window no longer listed, and a window now
  // fullscreen.
  if (!perch.isWindow()) return {PlacedState::gone, perch};
  const auto it = std::find_if(windows.begin(), windows.end(),
                               [&](const WindowRecord& w) { return w.id == perch.id; });
  if (it == windows.end() || it->fullscreen) return {PlacedState::gone, perch};
  const double lip = it->y + 2;  // just below the top edge
  // Any earlier window containing the point 2 pixels below the top at the pet's feet hides the
  // perch.
  for (auto front = windows.begin(); front != it; ++front)
    if (contains(*front, feetX, lip)) return {PlacedState::covered, perch};
  Perch next = perch;
  next.top = it->y;
  next.left = std::max(area.x, it->x);
  next.right = std::min(area.x + area.width, it->x + it->width);
  // The perch keeps its id but takes the window's current top and clipped edges, so it follows a
  // moved window.
  return {PlacedState::ok, next};
}

double perchMoved(const Perch& a, const Perch& b) {
  if (!a.isWindow() || !b.isWindow() || a.id != b.id)
    return std::numeric_limits<double>::infinity();
  // Moving the top from 100 to 104 and the left edge from 50 to 47 gives 7.
  return std::abs(a.top - b.top) + std::abs(a.left - b.left);
}

// ---- Days -----------------------------------------------------------------------------

QString todayKey(QDate date) {
  if (!date.isValid()) return {};
  // Zero padding makes the key compare equal exactly when the dates are equal.
  return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

QString todayKey(qint64 epochMs) {
  return todayKey(QDateTime::fromMSecsSinceEpoch(epochMs, Qt::LocalTime).date());
}

QString todayKey(qint64 epochMs, const QTimeZone& zone) {
  return todayKey(QDateTime::fromMSecsSinceEpoch(epochMs, zone).date());
}

namespace {

// Splits "<day>|<rest>" at the first bar; the rest ends at a second bar, if any.
void splitStored(QStringView raw, QStringView& day, QStringView& rest) {
  // Text without a bar is all day and has no value.
  const qsizetype bar = raw.indexOf(u'|');
  if (bar < 0) {
    day = raw;
    rest = {};
    return;
  }
  day = raw.first(bar);
  rest = raw.sliced(bar + 1);
  if (const qsizetype end = rest.indexOf(u'|'); end >= 0) rest = rest.first(end);
}

// Reads leading digits after optional spaces and a sign, capping at DAILY_CAP during parsing so
// long digit runs cannot overflow. "12abc" gives 12, "-3" gives 0 and "" gives 0.
int leadingCount(QStringView t) {
  qsizetype i = 0;
  while (i < t.size() && t[i].isSpace()) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  qint64 n = 0;
  bool any = false;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    any = true;
    n = std::min<qint64>(n * 10 + (t[i].unicode() - u'0'), DAILY_CAP);
  }
  if (!any || negative) return 0;
  return int(n);
}

}  // namespace

int dailyCount(const QString& raw, const QString& today) {
  if (raw.isEmpty()) return 0;
  QStringView day, count;
  splitStored(raw, day, count);
  // A count stored for another day reads as 0, so counters restart each day.
  if (day != today) return 0;
  return leadingCount(count);
}

QString dailyBump(const QString& raw, const QString& today) {
  // A stored count of 4 for today gives "<today>|5", and a count from another day gives
  // "<today>|1".
  const int next = std::min(dailyCount(raw, today) + 1, DAILY_CAP);
  return today + u'|' + QString::number(next);
}

std::optional<QString> visitorOnce(const QString& raw, const QString& today, const QString& uid) {
  // An id holding a comma or bar would break the stored list, so it is refused.
  if (uid.isEmpty() || uid.contains(u',') || uid.contains(u'|')) return std::nullopt;
  QStringView day, list;
  splitStored(raw, day, list);
  std::vector<QStringView> ids;
  if (day == today && !list.isEmpty()) {
    // An id already listed today gives nullopt. A list from another day is discarded.
    for (QStringView id : list.tokenize(u',', Qt::SkipEmptyParts)) {
      if (id == uid) return std::nullopt;
      ids.push_back(id);
    }
  }
  ids.push_back(uid);
  // Only the newest VISITOR_LIST_LIMIT ids are kept, with the oldest dropped first.
  const size_t from = ids.size() > size_t(VISITOR_LIST_LIMIT) ? ids.size() - VISITOR_LIST_LIMIT : 0;
  QString out = today + u'|';
  for (size_t i = from; i < ids.size(); ++i) {
    if (i > from) out += u',';
    out += ids[i];
  }
  return out;
}

// ---- Needs and tonight -----------------------------------------------------------------

std::optional<NeedHint> needHint(const QStringList& needs, qint64 lastInteractMs, qint64 nowMs) {
  // Needs are checked in a fixed order and the first match wins. Loneliness is considered only
  // when no listed need matches and a last interaction is known (above 0).
  if (needs.contains(QStringLiteral("饿了")))
    return NeedHint{QStringLiteral("hungry"), QStringLiteral("肚子有点饿了"),
                    QStringLiteral("喂一口？还是等你回 App 喂"), QStringLiteral("feed")};
  if (needs.contains(QStringLiteral("困了")))
    return NeedHint{QStringLiteral("sleepy"), QStringLiteral("有点困了"),
                    QStringLiteral("陪它安静待一会儿就好"), QString()};
  if (needs.contains(QStringLiteral("闷闷不乐")))
    return NeedHint{QStringLiteral("bored"), QStringLiteral("有点闷，想玩球"),
                    QStringLiteral("扔个球给它？"), QStringLiteral("play")};
  if (lastInteractMs > 0 && nowMs - lastInteractMs > LONELY_AFTER_MS)
    return NeedHint{QStringLiteral("lonely"), QStringLiteral("好久没摸摸我了"),
                    QStringLiteral("在我身上来回划一划就行"), QStringLiteral("pet")};
  return std::nullopt;
}

namespace {

// The next 22:00 after now; tenOn(d) gives 22:00 of day d. An instant outside the calendar's
// range has no day and is returned unchanged.
template <typename TenOn>
qint64 nextTen(qint64 nowMs, QDate today, TenOn tenOn) {
  if (!today.isValid()) return nowMs;
  const qint64 t = tenOn(today).toMSecsSinceEpoch();
  // When today's 22:00 is at or before now, tomorrow's is used.
  return t > nowMs ? t : tenOn(today.addDays(1)).toMSecsSinceEpoch();
}

}  // namespace

qint64 tonight(qint64 nowMs) {
  const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime).date();
  return nextTen(nowMs, today, [](QDate d) {
    // A 22:00 that a clock change skips is taken as 22 hours after the day began.
    QDateTime t(d, QTime(22, 0), Qt::LocalTime);
    return t.isValid() ? t : d.startOfDay(Qt::LocalTime).addSecs(22 * 3600);
  });
}

qint64 tonight(qint64 nowMs, const QTimeZone& zone) {
  const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, zone).date();
  return nextTen(nowMs, today, [&](QDate d) {
    QDateTime t(d, QTime(22, 0), zone);
    return t.isValid() ? t : d.startOfDay(zone).addSecs(22 * 3600);
  });
}

// ---- Texts ----------------------------------------------------------------------------

QStringList noteLines(const QString& notes) {
  const auto isBullet = [](QChar c) {
    return c.isSpace() || c == u'-' || c == u'•' || c == u'·' || c == u'*' ||
           (c >= u'0' && c <= u'9') || c == u'.' || c == u'、';
  };
  QStringList out;
  const QStringView all(notes);
  qsizetype start = 0;
  // The <= visits a final empty piece after a trailing separator. At most NOTE_LINES lines are
  // kept.
  while (start <= all.size() && out.size() < NOTE_LINES) {
    qsizetype end = start;
    while (end < all.size() && all[end] != u'\n' && all[end] != u';' && all[end] != u'；') ++end;
    QStringView piece = all.sliced(start, end - start);
    qsizetype skip = 0;
    while (skip < piece.size() && isBullet(piece[skip])) ++skip;
    piece = piece.sliced(skip).trimmed();  // also drops the \r of a \r\n
    if (!piece.isEmpty()) out.append(piece.toString());
    start = end + 1;
  }
  return out;
}

QString actText(const QString& action, const QString& effect, const QString& note) {
  // A note wins, then a known effect, then the action, then the general default.
  if (!note.isEmpty()) return note;
  static const struct {
    const char16_t* effect;
    const char16_t* text;
  } kTexts[] = {
      {u"pet", u"好舒服～"},         {u"pet_capped", u"今天摸够啦，让它歇会儿"},
      {u"eat", u"吃饱一点啦"},       {u"full", u"吃不下啦"},
      {u"recall", u"它回家吃饭啦"},  {u"play", u"玩得好开心"},
      {u"woken", u"被你叫醒了"},     {u"turn_over", u"翻个身接着睡"},
      {u"refused", u"它现在不想要"},
  };
  for (const auto& t : kTexts)
    if (effect == QStringView(t.effect)) return QString::fromUtf16(t.text);
  if (action == u"feed") return QStringLiteral("喂好啦");
  if (action == u"play") return QStringLiteral("玩得好开心");
  return QStringLiteral("好舒服～");
}

}  // namespace kv
