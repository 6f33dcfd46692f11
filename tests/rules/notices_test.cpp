/*
 * Tests the notice records and their queue. Notices and quiet hours are decoded leniently from
 * JSON, and the quiet-hours rule is checked. The Queue bubbles unseen entries newest first, holds
 * all but high-priority ones during quiet time, remembers seen keys in a bounded list, closes
 * entries by item id and summarises a batch. entry() derives each notice's two item ids and its
 * text from its id, so expectations can be written in ids.
 */
#include "ui/notices.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace kv;
using namespace kv::notices;

namespace {

// Item ids are the id plus -a and -b, which lets a closed item or an openIds result be traced back
// to its entry.
Notice entry(const char* id, qint64 count, double at, const char* category = "聊天消息",
             const char* priority = "") {
  Notice n;
  n.id = QString::fromUtf8(id);
  n.ids = {n.id + QStringLiteral("-a"), n.id + QStringLiteral("-b")};
  n.count = count;
  n.created_at = at;
  n.text = QStringLiteral("text of ") + n.id;
  n.category_name = QString::fromUtf8(category);
  n.priority = QString::fromUtf8(priority);
  return n;
}

QStringList idsOf(const std::vector<Notice>& list) {
  QStringList out;
  for (const Notice& n : list) out << n.id;
  return out;
}

QuietHours quiet(const char* start, const char* end, bool enabled = true) {
  return {enabled, QString::fromUtf8(start), QString::fromUtf8(end)};
}

}  // namespace

TEST(NoticeRecords, LenientDecodingGivesDefinedValues) {
  const struct {
    const char* json;
    qint64 count;
    double created;
    QStringList ids;
  } cases[] = {
      {R"({"count": 3, "created_at": 1700000000, "ids": ["n1", "n2"]})",
       3,
       1700000000,
       {"n1", "n2"}},
      {R"({})", 0, 0, {}},
      {R"({"count": null, "created_at": null, "ids": null})", 0, 0, {}},
      {R"({"count": -4, "created_at": -5})", 0, 0, {}},
      {R"({"count": 2.9, "created_at": 1.5})", 2, 1.5, {}},
      {R"({"count": "7", "created_at": "soon", "ids": "n1"})", 0, 0, {}},
      {R"({"count": 1e300, "ids": [12, 1.5, "", true, {}, "n9", "n9"]})",
       COUNT_CAP,
       0,
       {"12", "n9", "n9"}},
  };
  // The table shows numbers clamped to at least 0, and counts truncated while created_at keeps its
  // fraction. Text in a numeric field reads 0, and a huge count is capped at COUNT_CAP. The ids
  // list keeps strings and whole numbers, duplicates included, but drops fractions, empty strings,
  // booleans and objects.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Notice n = noticeFrom(QJsonDocument::fromJson(c.json).object());
    EXPECT_EQ(n.count, c.count);
    EXPECT_EQ(n.created_at, c.created);
    EXPECT_EQ(n.ids, c.ids);
  }
  const Notice full = noticeFrom(QJsonDocument::fromJson(R"({"id": "c1", "priority": "high",
      "text": "你好", "category": "chat", "category_name": "聊天消息", "reaction": "happy",
      "web": "https://x.example/p", "count": 2, "ids": ["n5"], "created_at": 9})")
                                     .object());
  // Encoding and then decoding a full record returns it unchanged.
  EXPECT_EQ(noticeFrom(toJson(full)), full);
  // The seen key joins id and count with a colon, so a grown count gives an unseen key.
  EXPECT_EQ(seenKey(full), u"c1:2");
  // Array elements that are not objects are skipped, so two of the four survive.
  EXPECT_EQ(
      noticesFrom(QJsonDocument::fromJson(R"([{"id": "a"}, 3, "x", {"id": "b"}])").array()).size(),
      2u);

  EXPECT_EQ(quietHoursFrom(
                QJsonDocument::fromJson(R"({"enabled": true, "start": "23:00", "end": "08:00"})")
                    .object()),
            quiet("23:00", "08:00"));
  // Fields of the wrong type read as defaults: a numeric enabled is false, and a numeric start or
  // a missing end is empty.
  EXPECT_EQ(quietHoursFrom(QJsonDocument::fromJson(R"({"enabled": 1, "start": 23})").object()),
            quiet("", "", false));
}

TEST(QuietHoursRule, SpansWithinADayAndAcrossMidnight) {
  const struct {
    QuietHours q;
    int minute;
    bool quiet;
  } cases[] = {
      {quiet("23:00", "08:00"), 23 * 60, true},
      {quiet("23:00", "08:00"), 7 * 60 + 59, true},
      {quiet("23:00", "08:00"), 8 * 60, false},
      {quiet("23:00", "08:00"), 12 * 60, false},
      {quiet("23:00", "08:00", false), 23 * 60 + 30, false},
      {quiet("13:00", "14:30"), 13 * 60, true},
      {quiet("13:00", "14:30"), 14 * 60 + 30, false},
      {quiet("08:00", "08:00"), 8 * 60, false},  // empty span, not a whole day
      {quiet("7", "9"), 8 * 60, true},           // hours without minutes
      {quiet("abc", "1:00"), 0, true},           // no number: midnight
      {quiet("", ""), 0, false},
      {quiet("22:00", "24:00"), 23 * 60 + 59, true},
      {quiet("25:99", "08:00"), 23 * 60 + 59, false},  // minute 1599 is never reached
      {quiet("25:99", "08:00"), 7 * 60, true},
      {quiet("-1:00", "2:x"), 60, true},  // "-1" and "x" read 0: 00:00 to 02:00
      {quiet("99999999999:00", "1:00"), 30, true},
  };
  // Spans are half-open, with the start in and the end out, and they wrap past midnight when the
  // start is later than the end. 25:99 reads as minute 1599, which the day never reaches, so only
  // the wrapped part before 08:00 is quiet.
  for (const auto& c : cases) {
    SCOPED_TRACE((c.q.start + u'-' + c.q.end).toStdString() + " @" + std::to_string(c.minute));
    EXPECT_EQ(inQuiet(c.q, c.minute), c.quiet);
  }
  EXPECT_TRUE(inQuiet(quiet("23:00", "08:00"), QTime(23, 0)));
  // An invalid QTime is never quiet.
  EXPECT_FALSE(inQuiet(quiet("23:00", "08:00"), QTime()));
}

TEST(NoticeQueue, AcceptBubblesNewEntriesNewestFirstAndHoldsThemInQuietTime) {
  Queue q = queueNew();
  std::vector<Notice> out = accept(
      q, {entry("a", 1, 100), entry("b", 1, 300), entry("c", 1, 200), entry("d", 1, 300)}, false);
  EXPECT_EQ(idsOf(out), (QStringList{"b", "d", "c", "a"}));  // ties keep incoming order
  // open keeps the incoming order a, b, c, d, and seen records one key per entry in that same
  // order.
  EXPECT_EQ(q.open.size(), 4u);
  EXPECT_EQ(q.seen, (QStringList{"a:1", "b:1", "c:1", "d:1"}));

  // Quiet: only the high-priority entry bubbles; the rest waits.
  out =
      accept(q, {entry("e", 1, 400), entry("r", 1, 500, "风险", "high"), entry("f", 1, 600)}, true);
  EXPECT_EQ(idsOf(out), QStringList{"r"});
  EXPECT_EQ(idsOf(q.held), (QStringList{"e", "f"}));

  // release moves every held entry into open and returns them newest first; open gets them
  // appended in that same order, after r.
  out = release(q);
  EXPECT_EQ(idsOf(out), (QStringList{"f", "e"}));
  EXPECT_TRUE(q.held.empty());
  EXPECT_EQ(idsOf(q.open), (QStringList{"a", "b", "c", "d", "r", "f", "e"}));
}

TEST(NoticeQueue, SeenEntriesReturnWithoutBubblingAndGrowingCountsReplace) {
  Queue q = queueNew(seenFromJson(QStringLiteral(R"(["a:1", "b:2"])")));
  // After a restart: known entries come back without a bubble, into held during quiet time.
  EXPECT_TRUE(accept(q, {entry("a", 1, 10)}, false).empty());
  EXPECT_TRUE(accept(q, {entry("b", 2, 20)}, true).empty());
  EXPECT_EQ(idsOf(q.open), QStringList{"a"});
  EXPECT_EQ(idsOf(q.held), QStringList{"b"});

  // Seen and still listed: nothing changes, even if other fields differ.
  Notice changed = entry("a", 1, 99);
  changed.text = QStringLiteral("different");
  EXPECT_TRUE(accept(q, {changed}, false).empty());
  EXPECT_EQ(q.open.size(), 1u);
  // The stored entry keeps its original created_at of 10, and the changed copy is dropped.
  EXPECT_EQ(q.open[0].created_at, 10);

  // The same id with a grown count replaces the entry, wherever it was, and bubbles.
  const std::vector<Notice> out = accept(q, {entry("b", 3, 30)}, false);
  EXPECT_EQ(idsOf(out), QStringList{"b"});
  // Key b:3 is unseen, so b bubbles, and it moves from held to open because this batch is not
  // quiet.
  EXPECT_TRUE(q.held.empty());
  EXPECT_EQ(idsOf(q.open), (QStringList{"a", "b"}));
  EXPECT_EQ(q.open[1].count, 3);

  // One batch naming an id twice: the later entry wins and bubbles alone.
  const std::vector<Notice> twice = accept(q, {entry("z", 1, 50), entry("z", 2, 40)}, false);
  ASSERT_EQ(twice.size(), 1u);
  // The later entry wins even though its created_at, 40, is older than the first entry's 50.
  EXPECT_EQ(twice[0].count, 2);
  EXPECT_EQ(
      std::count_if(q.open.begin(), q.open.end(), [](const Notice& n) { return n.id == "z"; }), 1);
}

TEST(NoticeQueue, SeenListIsBoundedAndRoundTripsThroughItsStoredForm) {
  Queue q = queueNew();
  std::vector<Notice> batch;
  for (int i = 0; i < 401; ++i) batch.push_back(entry(std::to_string(i).c_str(), 1, i));
  accept(q, batch, false);
  ASSERT_EQ(q.seen.size(), SEEN_LIMIT);
  // 401 keys against a limit of 400 drop only the oldest, 0:1, leaving 1:1 through 400:1 in
  // arrival order.
  EXPECT_EQ(q.seen.front(), u"1:1");
  EXPECT_EQ(q.seen.back(), u"400:1");
  EXPECT_EQ(seenFromJson(seenToJson(q.seen)), q.seen);
  // queueNew also trims an over-long stored list to the limit.
  EXPECT_EQ(queueNew(q.seen + QStringList{"x:1"}).seen.size(), SEEN_LIMIT);

  // Anything that is not a JSON array reads as empty, and so does an array with no string element;
  // strings are kept when non-string elements sit between them.
  for (const char* bad : {"", "not json", "{\"a\":1}", "\"a:1\"", "[1, null]"})
    EXPECT_TRUE(seenFromJson(QString::fromUtf8(bad)).isEmpty()) << bad;
  EXPECT_EQ(seenFromJson(QStringLiteral(R"(["a:1", 5, "b:2"])")), (QStringList{"a:1", "b:2"}));
}

TEST(NoticeQueue, CloseAndOpenIds) {
  Queue q = queueNew();
  accept(q, {entry("a", 1, 1), entry("b", 1, 2)}, false);
  accept(q, {entry("c", 1, 3)}, true);
  // openIds lists the item ids of open entries and then of held ones, in entry order.
  EXPECT_EQ(openIds(q), (QStringList{"a-a", "a-b", "b-a", "b-b", "c-a", "c-b"}));

  // An empty id list closes nothing.
  close(q, {});
  EXPECT_EQ(q.open.size() + q.held.size(), 3u);
  // Closing reaches held entries too, and an unknown id is ignored.
  close(q, {QStringLiteral("b-b"), QStringLiteral("c-a"), QStringLiteral("unknown")});
  EXPECT_EQ(idsOf(q.open), QStringList{"a"});  // one item of a multi-item entry removes it all
  EXPECT_TRUE(q.held.empty());

  // Duplicate and overlapping ids, and far more than 40 of them.
  Queue big = queueNew();
  std::vector<Notice> batch;
  for (int i = 0; i < 60; ++i) {
    Notice n = entry(("e" + std::to_string(i)).c_str(), 1, i);
    n.ids = {QStringLiteral("shared"), QStringLiteral("i%1").arg(i), QStringLiteral("i%1").arg(i)};
    batch.push_back(n);
  }
  accept(big, batch, false);
  const QStringList ids = openIds(big);
  // Ids are deduplicated in order of first appearance, so shared comes once and first, followed by
  // i0, i1 and onwards until the cap.
  ASSERT_EQ(ids.size(), OPEN_IDS_LIMIT);
  EXPECT_EQ(ids[0], u"shared");
  EXPECT_EQ(ids[1], u"i0");
  QStringList unique = ids;
  EXPECT_EQ(unique.removeDuplicates(), 0);
}

TEST(NoticeQueue, SummaryOfOneOrManyEntries) {
  // With one entry, its own text is the title, its category is the sub-line, and a zero count
  // shows as one.
  Summary s = summary({entry("a", 0, 1, "聊天消息", "high")});
  EXPECT_EQ(s.title, u"text of a");
  EXPECT_EQ(s.sub, u"聊天消息");
  EXPECT_EQ(s.count, 1);
  EXPECT_TRUE(s.high);

  // Counts of 1, 4 and 1 in the default category add up to 6, and the other category's 1 brings
  // the title to 7.
  s = summary(
      {entry("a", 1, 1), entry("b", 4, 2), entry("c", 1, 3), entry("d", 1, 4, "订单与服务")});
  EXPECT_EQ(s.title, u"有 7 条新提醒");
  EXPECT_EQ(s.sub, u"聊天消息 6 · 订单与服务 1");
  EXPECT_EQ(s.count, 7);
  EXPECT_FALSE(s.high);

  // Five categories: only the three largest, ties in the order first met; zero counts as one.
  s = summary({entry("a", 0, 1, "评选"), entry("b", 2, 1, "组局"), entry("c", 1, 1, "健康提醒"),
               entry("d", 2, 1, "订单与服务"), entry("e", 5, 1, "聊天消息", "high")});
  // The total is 1 + 2 + 1 + 2 + 5 = 11, with the zero-count entry adding one.
  EXPECT_EQ(s.title, u"有 11 条新提醒");
  EXPECT_EQ(s.sub, u"聊天消息 5 · 组局 2 · 订单与服务 2");
  EXPECT_TRUE(s.high);

  // An empty batch still gets a title, with a total of 0, because the minimum of one applies per
  // entry and not to the total.
  s = summary({});
  EXPECT_EQ(s.title, u"有 0 条新提醒");
  EXPECT_EQ(s.count, 0);
}
