/*
 * Table-driven tests of the pet window's interaction rules. They cover stroke detection from
 * horizontal pointer samples, and picking a window perch, dropping onto one and tracking it. They
 * also cover per-day counters and visitor lists stored as a day key, a bar and a value, plus need
 * hints, local day keys, the next evening time, and the texts built from release notes and action
 * results. The helpers build sample streams and window records, and every perch case is computed
 * against the fixed work area and box below.
 */
#include "ui/interact.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <ctime>

using namespace kv;

namespace {

struct Sample {
  double x;
  qint64 at;
};

// Index of the first sample for which strokeFeed answered true, or -1.
int firstStroke(const std::vector<Sample>& samples, StrokeTracker& s) {
  // Feeds the samples in order into one tracker and stops at the first true, so later samples
  // never reach it and the tracker afterwards shows the state right after the stroke.
  for (size_t i = 0; i < samples.size(); ++i)
    if (strokeFeed(s, samples[i].x, samples[i].at)) return int(i);
  return -1;
}

// Alternates a and b over n samples spaced every ms from time 0. zigzag(100, 110, 6, 150) sweeps
// up first, then reverses at samples 2 to 5, and the fourth reversal falls at 750 ms.
std::vector<Sample> zigzag(double a, double b, int n, qint64 every) {
  std::vector<Sample> out;
  for (int i = 0; i < n; ++i) out.push_back({i % 2 ? b : a, i * every});
  return out;
}

// Sets only the id and the geometry; every other field keeps WindowRecord's default, which the
// fullscreen and video cases then override.
WindowRecord win(qint64 id, double x, double y, double w, double h) {
  WindowRecord r;
  r.id = id;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  return r;
}

// A 1920 by 1040 work area at the origin; perches are clipped to it, and a window whose middle
// lies outside it is refused.
const WorkArea kArea{0, 0, 1920, 1040, 1, {}};
// With this box the table finds 168 px of width enough and 167 too little, and a top edge at 128
// leaves room above while 120 does not.
const BoxSize kMedium{128, 112};

}  // namespace

TEST(Stroke, FourReversalsWithinTheWindowMakeOneStroke) {
  const struct {
    const char* name;
    std::vector<Sample> samples;
    int strokeAt;
  } cases[] = {
      {"10 px sweeps in one second", zigzag(100, 110, 6, 150), 5},
      {"5 px sweeps never count", zigzag(100, 105, 30, 100), -1},
      // Reversals 700 ms apart: the fourth falls 2100 ms after the first, so the early ones
      // expire and a stroke needs four within 1600 ms, which never happens at this pace.
      {"slow rubbing", zigzag(100, 120, 12, 700), -1},
      // Two slow reversals, then quick ones. Without expiry the fourth reversal (sample 5)
      // would complete the stroke; as it is, the fourth within 1600 ms does (sample 7).
      {"slow start, quick finish",
       {{100, 0},
        {120, 10},
        {100, 1000},
        {120, 2000},
        {100, 4000},
        {120, 4100},
        {100, 4200},
        {120, 4300}},
       7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StrokeTracker s = strokeNew();
    EXPECT_EQ(firstStroke(c.samples, s), c.strokeAt);
    // After a stroke the turn count is back at zero, so the next stroke needs four fresh
    // reversals.
    if (c.strokeAt >= 0) {
      EXPECT_EQ(s.turnCount, 0);
    }
  }
}

TEST(Stroke, ShortSweepsStartNewSweepsAndBadSamplesAreIgnored) {
  StrokeTracker s = strokeNew();
  // A 3 px jitter reversal does not count, but the sweep after it does.
  for (auto [x, at] : std::vector<Sample>{{100, 0}, {120, 10}, {117, 20}, {140, 30}})
    strokeFeed(s, x, at);
  EXPECT_EQ(s.turnCount, 1);  // only the reversal at 117 after a 20 px sweep counted
  EXPECT_EQ(s.dir, 1);
  // Non-finite x is refused without touching the tracker: lastX still holds 140 from the last good
  // sample.
  EXPECT_FALSE(strokeFeed(s, NAN, 40));
  EXPECT_FALSE(strokeFeed(s, INFINITY, 40));
  EXPECT_EQ(*s.lastX, 140);
}

TEST(Perching, PerchForNeedsRoomAboveAndWidth) {
  const struct {
    const char* name;
    std::optional<WindowRecord> front;
    bool perch;
  } cases[] = {
      {"none", std::nullopt, false},
      {"top at 120: no room", win(1, 100, 120, 800, 600), false},
      {"top at 128: room", win(1, 100, 128, 800, 600), true},
      {"167 wide", win(1, 100, 300, 167, 300), false},
      {"168 wide", win(1, 100, 300, 168, 300), true},
      {"middle on the next monitor", win(1, 1500, 300, 1000, 300), false},
      {"almost off the bottom", win(1, 100, 1001, 800, 300), false},
      {"clipped by the area to less than box + 20", win(1, -1000, 300, 1147, 300), false},
  };
  // In the next-monitor row the window spans 1500 to 2500, so its middle, 2000, lies past the
  // area's right edge at 1920.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Perch p = perchFor(c.front, kArea, kMedium);
    EXPECT_EQ(p.isWindow(), c.perch);
  }
  // A fullscreen window is refused even with geometry that passes the checks above.
  WindowRecord full = win(1, 100, 300, 800, 300);
  full.fullscreen = true;
  EXPECT_FALSE(perchFor(full, kArea, kMedium).isWindow());

  // This window spans 1500 to 2300, so its middle, 1900, is inside the area; it is accepted and
  // its right edge is clipped to 1920.
  WindowRecord video = win(7, 1500, 300, 800, 300);
  video.video = true;
  const Perch p = perchFor(video, kArea, kMedium);
  ASSERT_TRUE(p.isWindow());
  EXPECT_EQ(p.id, 7);
  EXPECT_EQ(p.top, 300);
  EXPECT_EQ(p.left, 1500);
  EXPECT_EQ(p.right, 1920);  // clipped to the work area
  EXPECT_TRUE(p.video);
  // perchFor leaves placed false, whereas the perches dropTarget returns below come back placed.
  EXPECT_FALSE(p.placed);
}

TEST(Perching, DropTargetIsTheFirstWindowUnderTheFeet) {
  // List order is front to back: window 1 covers x 0 to 300 from y 200, and window 2 covers x 400
  // to 1000 from y 300.
  const std::vector<WindowRecord> list = {win(1, 0, 200, 300, 400), win(2, 400, 300, 600, 400)};
  // Feet 30 px above the second window's top, outside the first window's x range.
  std::optional<Perch> t = dropTarget(list, 500, 270, kArea, kMedium);
  // The target keeps window 2's full span, 400 to 1000, because it lies wholly inside the area.
  ASSERT_TRUE(t);
  EXPECT_EQ(t->id, 2);
  EXPECT_TRUE(t->placed);
  EXPECT_FALSE(t->video);
  EXPECT_EQ(t->left, 400);
  EXPECT_EQ(t->right, 1000);

  // Feet 100 px inside the front window, 10 px above the top of a window behind it.
  const std::vector<WindowRecord> stacked = {win(1, 0, 200, 800, 600), win(2, 0, 310, 800, 400)};
  EXPECT_FALSE(dropTarget(stacked, 100, 300, kArea, kMedium));
  // No room above, or missed everything.
  EXPECT_FALSE(dropTarget({win(1, 0, 100, 800, 600)}, 100, 100, kArea, kMedium));
  EXPECT_FALSE(dropTarget(list, 1500, 270, kArea, kMedium));
  // An empty list and NaN feet both give no target rather than a default perch.
  EXPECT_FALSE(dropTarget({}, 0, 0, kArea, kMedium));
  EXPECT_FALSE(dropTarget(list, NAN, 270, kArea, kMedium));
}

TEST(Perching, PlacedCheckFollowsTheWindowOrReportsItGoneOrCovered) {
  // The perch sits on window 5 with its top at 400 and its left edge at 200, and the feet are at x
  // 300.
  Perch perch = *dropTarget({win(5, 200, 400, 600, 300)}, 300, 400, kArea, kMedium);
  // Moved window: ok, and the perch follows it.
  PlacedCheck c = placedCheck({win(5, 250, 380, 600, 300)}, perch, 300, kArea);
  EXPECT_EQ(c.state, PlacedState::ok);
  EXPECT_EQ(c.next.top, 380);
  EXPECT_EQ(c.next.left, 250);
  EXPECT_TRUE(c.next.placed);
  // perchMoved adds the absolute changes of top and left: 400 to 380 is 20 and 200 to 250 is 50,
  // giving 70.
  EXPECT_EQ(perchMoved(perch, c.next), 20 + 50);

  // A window in front covering the point 2 px below the top edge at the feet (edge included).
  c = placedCheck({win(9, 300, 402, 100, 100), win(5, 200, 400, 600, 300)}, perch, 300, kArea);
  EXPECT_EQ(c.state, PlacedState::covered);
  EXPECT_EQ(c.next, perch);
  // Shifted one px right, window 9 starts at x 301 and no longer contains the feet at x 300, so
  // the perch is uncovered again.
  c = placedCheck({win(9, 301, 402, 100, 100), win(5, 200, 400, 600, 300)}, perch, 300, kArea);
  EXPECT_EQ(c.state, PlacedState::ok);

  // No listed window has the perch's id 5, so the perch is gone; a fullscreen window with the
  // right id also counts as gone.
  EXPECT_EQ(placedCheck({win(6, 200, 400, 600, 300)}, perch, 300, kArea).state, PlacedState::gone);
  WindowRecord full = win(5, 200, 400, 600, 300);
  full.fullscreen = true;
  EXPECT_EQ(placedCheck({full}, perch, 300, kArea).state, PlacedState::gone);
  EXPECT_EQ(placedCheck({win(5, 0, 0, 1, 1)}, Perch{}, 0, kArea).state, PlacedState::gone);

  Perch other = perch;
  other.id = 6;
  // Moving to a different window, or to no perch at all, counts as an infinite move, larger than
  // any finite distance.
  EXPECT_TRUE(std::isinf(perchMoved(perch, other)));
  EXPECT_TRUE(std::isinf(perchMoved(perch, Perch{})));
}

TEST(DailyCounters, ReadBumpAndSurviveJunk) {
  const QString day = QStringLiteral("2026-11-08");
  const struct {
    const char* raw;
    int count;
  } cases[] = {
      {"", 0},
      {"2026-11-08|3", 3},
      {"2026-11-07|3", 0},
      {"2026-11-08|", 0},
      {"|3", 0},
      {"x|y|z", 0},
      {"2026-11-08|abc", 0},
      {"2026-11-08|-4", 0},
      {"2026-11-08|7x", 7},
      {"2026-11-08| 12", 12},
      {"2026-11-08|3|9", 3},
      {"2026-11-08|99999999999999999999", DAILY_CAP},
      {"2026-11-08", 0},
  };
  // From the table: the day part must equal today's key, and the count is read from its leading
  // digits after optional spaces. Trailing junk and further bars are ignored, a negative or
  // missing count reads 0, and an overflowing one saturates at DAILY_CAP.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(dailyCount(QString::fromUtf8(c.raw), day), c.count);
  }
  // A stale day restarts at one instead of adding to the old count, and an empty string starts
  // fresh the same way.
  EXPECT_EQ(dailyBump(QStringLiteral("2026-11-07|3"), day), u"2026-11-08|1");
  EXPECT_EQ(dailyBump(QStringLiteral("2026-11-08|3"), day), u"2026-11-08|4");
  EXPECT_EQ(dailyBump(QString(), day), u"2026-11-08|1");
  // A stored count above the cap is written back as the cap itself, not the cap plus one.
  EXPECT_EQ(dailyBump(QStringLiteral("2026-11-08|99999999999"), day),
            day + u'|' + QString::number(DAILY_CAP));
}

TEST(DailyCounters, VisitorOnceAdmitsEachUserOncePerDayAndStaysBounded) {
  const QString day = QStringLiteral("2026-11-08");
  std::optional<QString> s = visitorOnce(QString(), day, QStringLiteral("501"));
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, u"2026-11-08|501");
  EXPECT_FALSE(visitorOnce(*s, day, QStringLiteral("501")));
  s = visitorOnce(*s, day, QStringLiteral("502"));
  EXPECT_EQ(*s, u"2026-11-08|501,502");
  // A new day drops the previous day's list, so the same user is admitted again.
  EXPECT_EQ(*visitorOnce(*s, QStringLiteral("2026-11-09"), QStringLiteral("501")),
            u"2026-11-09|501");
  // Empty entries between commas are dropped when the list is rewritten.
  EXPECT_EQ(*visitorOnce(QStringLiteral("2026-11-08|,,501,,"), day, QStringLiteral("7")),
            u"2026-11-08|501,7");
  EXPECT_EQ(*visitorOnce(QStringLiteral("junk"), day, QStringLiteral("7")), u"2026-11-08|7");
  // An empty uid, or one that holds a comma or a bar, is refused; either separator inside a uid
  // would break the stored form.
  for (const char* bad : {"", "5,6", "5|6"})
    EXPECT_FALSE(visitorOnce(QString(), day, QString::fromUtf8(bad))) << bad;

  // Thousands of stored ids: the newest 200 stay, in order, the new one last.
  QStringList many;
  for (int i = 0; i < 5000; ++i) many << QString::number(i);
  s = visitorOnce(day + u'|' + many.join(u','), day, QStringLiteral("x"));
  ASSERT_TRUE(s);
  const QStringList kept = s->sliced(day.size() + 1).split(u',');
  ASSERT_EQ(kept.size(), VISITOR_LIST_LIMIT);
  // The new id takes one of the 200 slots, so the newest 199 stored ids survive: 4801 through
  // 4999, followed by x.
  EXPECT_EQ(kept.front(), u"4801");
  EXPECT_EQ(kept.back(), u"x");
}

TEST(NeedHints, FirstMatchingNeedWins) {
  const qint64 now = 1'800'000'000'000;
  const struct {
    QStringList needs;
    qint64 last;
    const char* key;
  } cases[] = {
      {{"困了", "饿了"}, 0, "hungry"},
      {{"困了"}, now, "sleepy"},
      {{"闷闷不乐"}, now, "bored"},
      {{}, now - 3 * 3600000 - 1, "lonely"},
      {{}, now - 3 * 3600000, ""},
      {{}, 0, ""},  // never touched on this computer
      {{"饿"}, now, ""},
  };
  // The first row lists the sleepy need before the hungry one yet gets hungry, so hunger is
  // checked first whatever the list order. Needs match only whole, as the single-character row
  // gives nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::optional<NeedHint> h = needHint(c.needs, c.last, now);
    EXPECT_EQ(h ? h->key : QString(), QString::fromUtf8(c.key));
  }
  // Each hint carries a key, two texts and an action name; the sleepy hint's action is empty.
  EXPECT_EQ(*needHint({QStringLiteral("饿了")}, 0, now),
            (NeedHint{"hungry", "肚子有点饿了", "喂一口？还是等你回 App 喂", "feed"}));
  EXPECT_EQ(*needHint({QStringLiteral("困了")}, 0, now),
            (NeedHint{"sleepy", "有点困了", "陪它安静待一会儿就好", ""}));
  EXPECT_EQ(*needHint({QStringLiteral("闷闷不乐")}, 0, now),
            (NeedHint{"bored", "有点闷，想玩球", "扔个球给它？", "play"}));
  // Loneliness needs the last touch to be strictly more than three hours (10800000 ms) before now.
  // A last touch of 0 means never touched and gives no hint, but 1 counts as long ago.
  EXPECT_EQ(*needHint({}, 1, now),
            (NeedHint{"lonely", "好久没摸摸我了", "在我身上来回划一划就行", "pet"}));
}

TEST(LocalDays, TodayKeyAndTonightAcrossMidnightAndClockChanges) {
  const QTimeZone berlin("Europe/Berlin");
  ASSERT_TRUE(berlin.isValid());
  // Turns a Berlin wall-clock time into epoch milliseconds, so every expectation is written in
  // local time.
  const auto at = [&](int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), berlin).toMSecsSinceEpoch();
  };
  EXPECT_EQ(todayKey(QDate(2026, 11, 8)), u"2026-11-08");
  // Years below 1000 are zero-padded to four digits, and an invalid date gives an empty key.
  EXPECT_EQ(todayKey(QDate(987, 1, 2)), u"0987-01-02");
  EXPECT_EQ(todayKey(QDate()), QString());
  EXPECT_EQ(todayKey(at(2026, 11, 7, 23, 59, 59, 999), berlin), u"2026-11-07");
  EXPECT_EQ(todayKey(at(2026, 11, 8, 0, 0), berlin), u"2026-11-08");

  const struct {
    const char* name;
    qint64 now, want, hoursAhead;  // hoursAhead < 0: not checked
  } cases[] = {
      {"21:59", at(2026, 11, 8, 21, 59), at(2026, 11, 8, 22, 0), -1},
      {"exactly 22:00", at(2026, 11, 8, 22, 0), at(2026, 11, 9, 22, 0), 24},
      {"23:10", at(2026, 11, 8, 23, 10), at(2026, 11, 9, 22, 0), -1},
      {"00:30", at(2026, 11, 9, 0, 30), at(2026, 11, 9, 22, 0), -1},
      // Clocks go forward on 29 March 2026 and back on 25 October 2026.
      {"spring forward", at(2026, 3, 28, 22, 0), at(2026, 3, 29, 22, 0), 23},
      {"fall back", at(2026, 10, 24, 22, 0), at(2026, 10, 25, 22, 0), 25},
  };
  // tonight is the next local 22:00 strictly after now: at exactly 22:00 it moves a full day
  // ahead, and after midnight it is the same day's 22:00.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qint64 t = tonight(c.now, berlin);
    EXPECT_EQ(t, c.want);
    // On the two clock-change nights the wall-clock hour is kept, so the gap is 23 or 25 hours
    // rather than 24.
    if (c.hoursAhead > 0) {
      EXPECT_EQ(t - c.now, c.hoursAhead * 3600000);
    }
  }

  // The variants without a zone follow the user's local time (the TZ of the process).
  const QByteArray oldTz = qgetenv("TZ");
  // tzset makes the C library reread TZ after each change, and the zone-less variants take local
  // time from it.
  qputenv("TZ", "Europe/Berlin");
  tzset();
  EXPECT_EQ(todayKey(at(2026, 11, 7, 23, 59, 59, 999)), u"2026-11-07");
  EXPECT_EQ(todayKey(at(2026, 11, 8, 0, 0)), u"2026-11-08");
  EXPECT_EQ(tonight(at(2026, 3, 28, 22, 0)), at(2026, 3, 29, 22, 0));
  EXPECT_EQ(tonight(at(2026, 3, 29, 21, 59)), at(2026, 3, 29, 22, 0));
  qputenv("TZ", "Asia/Shanghai");
  tzset();
  EXPECT_EQ(todayKey(at(2026, 11, 7, 23, 59)), u"2026-11-08");  // already 06:59 there
  // The previous TZ is restored, or removed if it was unset, so later tests in the process see the
  // original local time.
  if (oldTz.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", oldTz);
  tzset();
}

TEST(Texts, NoteLinesKeepFourCleanPoints) {
  const QString notes = QStringLiteral(
      "1. 新增换装；2、修复掉线\r\n- 更流畅的走路动画\n\n• 省电; * 10 个新表情\n· 第六点");
  // Splitting on CRLF, LF and both kinds of semicolon, then stripping the list markers, yields six
  // points; only the first four are kept, and the blank line adds none.
  EXPECT_EQ(noteLines(notes), (QStringList{"新增换装", "修复掉线", "更流畅的走路动画", "省电"}));
  const struct {
    const char* in;
    QStringList out;
  } cases[] = {
      {"", {}},
      {"\n ; ；\r\n", {}},
      {"3D 渲染", {"D 渲染"}},  // a point that begins with a number loses it with the numbering
      {"  修复 1 个问题  ", {"修复 1 个问题"}},
      {"a\rb", {"a\rb"}},  // a lone carriage return is no line break
  };
  for (const auto& c : cases) EXPECT_EQ(noteLines(QString::fromUtf8(c.in)), c.out) << c.in;

  QString huge;
  for (int i = 0; i < 20000; ++i) huge += QStringLiteral("- 第 %1 点\n").arg(i);
  // However many points the notes hold, the result stops at NOTE_LINES.
  EXPECT_EQ(noteLines(huge).size(), NOTE_LINES);
}

TEST(Texts, ActTextPrefersNoteThenEffectThenAction) {
  const struct {
    const char *action, *effect, *note, *want;
  } cases[] = {
      {"pet", "pet_capped", "", "今天摸够啦，让它歇会儿"},
      {"feed", "", "", "喂好啦"},
      {"play", "unknown", "", "玩得好开心"},
      {"wake", "", "", "好舒服～"},
      {"feed", "eat", "今天第三顿啦", "今天第三顿啦"},
      {"pet", "pet", "", "好舒服～"},
      {"feed", "eat", "", "吃饱一点啦"},
      {"feed", "full", "", "吃不下啦"},
      {"feed", "recall", "", "它回家吃饭啦"},
      {"play", "play", "", "玩得好开心"},
      {"wake", "woken", "", "被你叫醒了"},
      {"wake", "turn_over", "", "翻个身接着睡"},
      {"feed", "refused", "", "它现在不想要"},
  };
  // A non-empty note overrides everything, and an unknown effect such as "unknown" falls back to
  // the text for its action.
  for (const auto& c : cases)
    EXPECT_EQ(actText(QString::fromUtf8(c.action), QString::fromUtf8(c.effect),
                      QString::fromUtf8(c.note)),
              QString::fromUtf8(c.want))
        << c.action << "/" << c.effect;
}
