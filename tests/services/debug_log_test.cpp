/*
 * Checks the debug log: how one line is formatted, how the service command appends to pet.log with
 * the wall clock, when the file starts over, and how a write failure is reported. It also checks
 * how the background queue drops lines or flushes them. The fixture builds a DebugLog in a
 * temporary folder and registers the service commands with it, so calls through the harness write
 * there. The queue tests use DebugLog directly and count the lines read back from the file.
 */
#include "native/services/debug_log.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "native/services/service_commands.h"
#include "tests/services/native_harness.h"

using namespace kv;

namespace {
// Returns an empty array when the file cannot be opened, so a missing log reads as zero lines.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct LogFixture : ::testing::Test {
  QTemporaryDir tmp;
  // Declared after tmp because members initialise in declaration order, so the temporary folder
  // exists before this path and the log are built.
  QString dir = tmp.filePath("local/logs");
  DebugLog log{dir};
  test::NativeHarness h;
  LogFixture() {
    ServiceDeps d = defaultServiceDeps();
    // Points the commands at this log instead of the default one.
    d.log = &log;
    registerServiceCommandsWith(h.ctx, d);
  }
  QString file() const { return dir + "/pet.log"; }
};
}  // namespace

TEST(DebugLogLine, TimeSpaceTextLineFeedCutAtThreeHundredCharacters) {
  EXPECT_EQ(DebugLog::formatLine(1790000000123, "落地 tick"), "1790000000123 落地 tick\n");
  // A negative time is written as 0.
  EXPECT_EQ(DebugLog::formatLine(-5, "x"), "0 x\n");
  EXPECT_EQ(DebugLog::formatLine(1, "a\nb"), "1 a\nb\n");  // line breaks written as they are

  const QByteArray cut = DebugLog::formatLine(7, QString(500, 'z'));
  EXPECT_EQ(cut, "7 " + QByteArray(300, 'z') + "\n");
  // The cut counts characters, not UTF-8 bytes: 400 non-ASCII characters are cut to 300.
  const QByteArray chinese = DebugLog::formatLine(7, QString(400, QChar(0x732b)));
  EXPECT_EQ(QString::fromUtf8(chinese), "7 " + QString(300, QChar(0x732b)) + "\n");
  // A character outside the BMP at the cut is kept whole, never half a pair.
  const QString emoji = QString::fromUtf8("\xf0\x9f\x90\xb1");
  // 299 letters plus a surrogate pair reach 301 UTF-16 units. The first pair is kept whole past
  // 300 and the second is dropped.
  const QByteArray edge = DebugLog::formatLine(7, QString(299, 'a') + emoji + emoji);
  EXPECT_EQ(edge, "7 " + QByteArray(299, 'a') + emoji.toUtf8() + "\n");
}

TEST_F(LogFixture, CommandAppendsLinesWithTheWallClock) {
  const qint64 before = h.loop.wallMs();
  ASSERT_TRUE(h.call(cmd::kDebugLog, {{"line", "play walk"}}).ok);
  ASSERT_TRUE(h.call(cmd::kDebugLog, {{"line", QString(320, 'q')}}).ok);
  const QList<QByteArray> lines = readAll(file()).split('\n');
  ASSERT_EQ(lines.size(), 3);  // two lines and what follows the last line feed
  // The time is the text before the first space; it must lie between the wall clock read before
  // the calls and the one read after.
  const qint64 ms = lines[0].left(lines[0].indexOf(' ')).toLongLong();
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, h.loop.wallMs());
  EXPECT_TRUE(lines[0].endsWith(" play walk"));
  // The 320-character line is cut to 300.
  EXPECT_TRUE(lines[1].endsWith(" " + QByteArray(300, 'q')));
  EXPECT_TRUE(lines[2].isEmpty());
}

TEST_F(LogFixture, StartsOverOnlyOncePastOneMebibyte) {
  // Fills the log up front so the size rule can be tested without writing a mebibyte of lines.
  ASSERT_TRUE(QDir().mkpath(dir));
  {
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1048576, 'o'));  // exactly 1 MiB: still appended to
  }
  ASSERT_TRUE(h.call(cmd::kDebugLog, {{"line", "one"}}).ok);
  const qint64 grown = QFileInfo(file()).size();
  EXPECT_GT(grown, 1048576);
  EXPECT_TRUE(readAll(file()).endsWith(" one\n"));

  ASSERT_TRUE(h.call(cmd::kDebugLog, {{"line", "two"}}).ok);
  const QByteArray now = readAll(file());
  EXPECT_TRUE(now.endsWith(" two\n"));
  // After "one" the file is past 1 MiB, so appending "two" empties it first and leaves a single
  // line.
  EXPECT_EQ(now.count('\n'), 1) << "the log did not start over";
}

TEST_F(LogFixture, FailureIsReportedLaterWithoutHurtingTheCaller) {
  QDir().mkpath(tmp.filePath("local"));
  QFile blocker(dir);  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  bool answered = false;
  CallResult got;
  // Called on the bridge directly, not through h.call, to see that the answer does not come inside
  // the call.
  h.bridge.call(cmd::kDebugLog, {{"line", "x"}}, [&](const CallResult& r) {
    answered = true;
    got = r;
  });
  // The failure reaches the callback only later, on the event loop.
  EXPECT_FALSE(answered);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
  EXPECT_FALSE(got.ok);
  EXPECT_FALSE(got.error.isEmpty());
}

TEST(DebugLogQueue, DropsLinesBeyondItsBoundAndFlushesTheRestOnExit) {
  QTemporaryDir tmp;
  int dropped = 0;
  // Atomic, unlike dropped, because write reports may come from another thread.
  std::atomic<int> written{0};
  {
    // The last argument bounds the queue at 4 lines, far fewer than the 200 appended in a burst.
    // The callback gets empty text for a written line and an error text for a dropped one.
    DebugLog log(tmp.path(), 1048576, 4);
    for (int i = 0; i < 200; ++i) {
      log.append(i, QString::number(i), [&](const QString& e) {
        if (e.isEmpty())
          ++written;
        else
          ++dropped;  // drops are told inside append, on this thread
      });
    }
  }
  // Every line is reported once. Leaving the scope flushes what was queued, so the file holds
  // exactly the written lines.
  EXPECT_EQ(written + dropped, 200);
  EXPECT_EQ(readAll(tmp.filePath("pet.log")).count('\n'), written.load());
}

TEST(DebugLogQueue, FlushReturnsWithEveryQueuedLineOnDisk) {
  QTemporaryDir tmp;
  DebugLog log(tmp.path());
  for (int round = 1; round <= 3; ++round) {
    // Queues 300 lines of 200 characters each without waiting.
    for (int i = 0; i < 300; ++i) log.append(i, QString(200, 'x'));
    log.flush();
    // flush blocks until the queue is on disk, so the count grows round by round: 300, 600, 900.
    EXPECT_EQ(readAll(tmp.filePath("pet.log")).count('\n'), 300 * round);
  }
  log.flush();  // nothing queued: returns at once
}
