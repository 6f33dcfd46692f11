// Random records and texts against the invariants the pet window relies on.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <random>

#include "common/version.h"
#include "ui/interact.h"
#include "ui/notices.h"

using namespace kv;

namespace {

class Gen {
 public:
  explicit Gen(unsigned seed) : rng_(seed) {}
  // below(n) is uniform over 0 to n - 1; n must be at least 1 for the range to be valid.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool coin() { return below(2) == 0; }

  // Texts built from the characters that mean something to the parsers under test.
  QString text(int maxLen) {
    static const QString alphabet = QStringLiteral("0123456789.:|,;；\n\r -•·*、abz饿了 \t");
    QString s;
    // The length is itself random, from 0 to maxLen, so empty texts are common.
    const int n = below(maxLen + 1);
    for (int i = 0; i < n; ++i) s += alphabet[below(int(alphabet.size()))];
    return s;
  }

  // Seven shapes a numeric field may take: missing, numeric text, negative, fractional, huge,
  // boolean or small. The decoder must map each of them to a defined value.
  QJsonValue anyNumberish() {
    switch (below(7)) {
      case 0:
        return QJsonValue();
      case 1:
        return QString::number(below(50));
      case 2:
        return -below(1000);
      case 3:
        return below(1000) / 7.0;
      case 4:
        return 1e300;
      case 5:
        return true;
      default:
        return below(20);
    }
  }

  Notice notice() {
    QJsonArray ids;
    // One notice in four carries up to 199 item ids and the rest 0 to 3, which pushes openIds past
    // its limit.
    const int n = below(4) == 0 ? below(200) : below(4);
    for (int i = 0; i < n; ++i) ids.append(QStringLiteral("n%1").arg(below(60)));
    // Ids come from 30 values and item ids from 60, so repeats within and across batches are
    // frequent.
    QJsonObject o{{"id", QStringLiteral("e%1").arg(below(30))},
                  {"ids", ids},
                  {"count", anyNumberish()},
                  {"created_at", anyNumberish()},
                  {"priority", coin() ? "high" : ""},
                  {"category_name", QStringLiteral("c%1").arg(below(6))},
                  {"text", text(10)}};
    return noticeFrom(o);
  }

 private:
  std::mt19937 rng_;
};

}  // namespace

TEST(RulesFuzz, NoticeQueueKeepsItsInvariants) {
  // A fixed seed replays the same sequence, so a failure reproduces.
  Gen g(20261108);
  notices::Queue q = notices::queueNew();
  for (int round = 0; round < 3000; ++round) {
    std::vector<Notice> batch;
    for (int i = g.below(8); i > 0; --i) batch.push_back(g.notice());
    // The quiet flag is random, so entries pass between held and open.
    const std::vector<Notice> out = notices::accept(q, batch, g.coin());
    // Bubbled entries must come newest first: created_at never rises along out.
    for (size_t i = 1; i < out.size(); ++i)
      ASSERT_GE(out[i - 1].created_at, out[i].created_at) << "round " << round;
    // Each bubbled entry must also be in open afterwards.
    for (const Notice& n : out)
      ASSERT_TRUE(
          std::any_of(q.open.begin(), q.open.end(), [&](const Notice& o) { return o == n; }));
    if (g.below(10) == 0) notices::release(q);
    if (g.below(4) == 0) notices::close(q, {QStringLiteral("n%1").arg(g.below(60))});

    // However the rounds went, seen stays within SEEN_LIMIT and holds no key twice.
    ASSERT_LE(q.seen.size(), notices::SEEN_LIMIT);
    ASSERT_EQ(QSet<QString>(q.seen.begin(), q.seen.end()).size(), q.seen.size());
    QSet<QString> entryIds;
    // No id may have two entries, whether both are in open, both in held or one in each.
    for (const auto* list : {&q.open, &q.held})
      for (const Notice& n : *list) {
        ASSERT_FALSE(entryIds.contains(n.id)) << "two entries for " << n.id.toStdString();
        entryIds.insert(n.id);
      }
    // openIds stays bounded and free of duplicates even though item ids repeat across entries.
    const QStringList open = notices::openIds(q);
    ASSERT_LE(open.size(), notices::OPEN_IDS_LIMIT);
    ASSERT_EQ(QSet<QString>(open.begin(), open.end()).size(), open.size());

    if (!batch.empty()) {
      const notices::Summary s = notices::summary(batch);
      qint64 total = 0;
      // A count below one counts as one, matching how summary treats zero counts.
      for (const Notice& n : batch) total += std::max<qint64>(1, n.count);
      ASSERT_EQ(s.count, total);
      if (batch.size() > 1) {
        // At most three categories are shown, so there are at most two separators.
        ASSERT_LE(s.sub.count(QStringLiteral(" · ")), 2);
      }
    }
  }
}

TEST(RulesFuzz, TextRulesAnswerSoundlyOnJunk) {
  // Random texts from the parser alphabet must still get bounded, consistent answers from every
  // text rule.
  Gen g(7);
  const QString today = QStringLiteral("2026-11-08");
  for (int i = 0; i < 4000; ++i) {
    const QString a = g.text(24), b = g.text(24);

    const QuietHours quiet{g.coin(), a, b};
    const int minute = g.below(1440);
    const bool isQuiet = notices::inQuiet(quiet, minute);
    // A disabled window, or an empty span with start equal to end, is never quiet.
    if (!quiet.enabled || a == b) {
      ASSERT_FALSE(isQuiet);
    }

    // Half the raws carry today's key so the count parse is reached, not only the stale-day path.
    const QString raw = g.coin() ? today + u'|' + a : a;
    const int n = dailyCount(raw, today);
    ASSERT_GE(n, 0);
    ASSERT_LE(n, DAILY_CAP);
    // Bumping adds one and saturates at DAILY_CAP, whatever junk the raw held.
    ASSERT_EQ(dailyCount(dailyBump(raw, today), today), std::min(n + 1, DAILY_CAP));

    const QString uid = QString::number(g.below(300));
    // An admitted visitor is written as today's key, a bar and a bounded list ending with the uid;
    // a second try on the same day must be refused.
    if (const std::optional<QString> s = visitorOnce(raw, today, uid)) {
      ASSERT_TRUE(s->startsWith(today + u'|'));
      const QStringList ids = s->sliced(today.size() + 1).split(u',');
      ASSERT_LE(ids.size(), VISITOR_LIST_LIMIT);
      ASSERT_EQ(ids.back(), uid);
      ASSERT_FALSE(visitorOnce(*s, today, uid));
    }

    const QStringList points = noteLines(a + b);
    ASSERT_LE(points.size(), NOTE_LINES);
    // Each point is non-empty, trimmed and free of the separators noteLines splits on.
    for (const QString& p : points) {
      ASSERT_FALSE(p.isEmpty());
      ASSERT_EQ(p, p.trimmed());
      ASSERT_FALSE(p.contains(u'\n') || p.contains(u';') || p.contains(u'；'));
    }

    const int c = compareVersion(a, b);
    ASSERT_TRUE(c == -1 || c == 0 || c == 1);
    // compareVersion must be antisymmetric and reflexive even on junk.
    ASSERT_EQ(compareVersion(b, a), -c);
    ASSERT_EQ(compareVersion(a, a), 0);
    // mustUpdate implies that the first version is strictly older.
    if (mustUpdate(a, b)) {
      ASSERT_EQ(c, -1);
    }
  }
}
