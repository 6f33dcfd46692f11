/*
 * Tests the INI-backed preferences store on files in a temporary directory. It checks reads of
 * absent, stored and junk values, the per-key table of kinds and defaults, and a write that fails
 * on disk. Each test opens a Prefs on its own path, writes raw texts with set, and reads them back
 * through the typed readers. A second Prefs on the same file shows that each read sees the latest
 * write. The lock helpers need an existing file, so the failing-write test writes its values
 * first.
 */
#include "ui/prefs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <set>

namespace kv {
namespace {

TEST(Prefs, ValuesReadAsStoredAndJunkReadsAsAbsentOrDefault) {
  QTemporaryDir dir;
  Prefs prefs(dir.filePath("prefs.ini"));
  // A fresh file holds no keys. text gives an empty result, sizeUnit falls back to 2, and the Roam
  // switch reads as on.
  EXPECT_FALSE(prefs.text(Pref::Size));
  EXPECT_EQ(prefs.sizeUnit(), 2);
  EXPECT_TRUE(prefs.on(Pref::Roam));

  // Texts with commas, quotes and a leading @ come back unchanged (the seen list is JSON).
  const QString seen = QStringLiteral(R"(["n1:1","n2:3"])");
  prefs.set(Pref::Seen, seen);
  prefs.set(Pref::Tips, QStringLiteral("@1.0.9"));
  EXPECT_EQ(prefs.text(Pref::Seen), seen);
  EXPECT_EQ(prefs.text(Pref::Tips), QStringLiteral("@1.0.9"));

  // A second store on the same file (another window) sees the write at its next read.
  Prefs other(dir.filePath("prefs.ini"));
  prefs.set(Pref::Size, QStringLiteral("large"));
  prefs.set(Pref::Roam, QStringLiteral("0"));
  // The second store sees large as 2.5 and the switch as off without being reopened.
  EXPECT_EQ(other.sizeUnit(), 2.5);
  EXPECT_FALSE(other.on(Pref::Roam));

  // Each junk text must give no number and a millisecond value of 0. 1e999 overflows to infinity,
  // and NaN, inf, the empty text and letters are refused the same way.
  for (const char* junk : {"abc", "1e999", "NaN", "", "inf"}) {
    prefs.set(Pref::X, QString::fromLatin1(junk));
    EXPECT_FALSE(prefs.number(Pref::X)) << junk;
    prefs.set(Pref::DndUntil, QString::fromLatin1(junk));
    EXPECT_EQ(prefs.millis(Pref::DndUntil), 0) << junk;
  }
  // An unknown size word reads as the default 2, not as the large stored before it.
  prefs.set(Pref::Size, QStringLiteral("huge"));
  EXPECT_EQ(prefs.sizeUnit(), 2);
}

// Each key reads as its kind's value, and as its default when absent or unreadable.
TEST(Prefs, EveryKeyReadsAsItsKindWithItsDefault) {
  QTemporaryDir dir;
  Prefs prefs(dir.filePath("prefs.ini"));
  std::set<QString> names;
  // Every table entry must have the shared key prefix, appear only once, map back through prefSpec
  // to the same entry, and be absent on a fresh file.
  for (const PrefSpec& s : kPrefTable) {
    EXPECT_TRUE(QString::fromLatin1(s.key).startsWith("kv-desktop-")) << s.key;
    EXPECT_TRUE(names.insert(QString::fromLatin1(s.key)).second) << "listed twice: " << s.key;
    EXPECT_EQ(&prefSpec(s.pref), &s);
    EXPECT_FALSE(prefs.text(s.pref)) << s.key;
  }
  EXPECT_EQ(names.size(), 16u);

  // Only the literal 0 turns a switch off, so false and the empty text still read as on. Millis
  // texts are trimmed, may be negative, and read as 0 when unreadable. Size words are case
  // sensitive: LARGE gives the default 2, while small gives 1.5 and large gives 2.5.
  struct Case {
    Pref pref;
    const char* stored;  // null: absent
    double want;         // switches: 1 on, 0 off
  } cases[] = {
      {Pref::Roam, nullptr, 1},
      {Pref::Roam, "0", 0},
      {Pref::Roam, "false", 1},
      {Pref::Roam, "", 1},
      {Pref::HideBusy, nullptr, 1},
      {Pref::Perch, "0", 0},
      {Pref::Visitors, nullptr, 1},
      {Pref::Need, "0", 0},
      {Pref::AutoUpdate, nullptr, 1},
      {Pref::DndUntil, nullptr, 0},
      {Pref::DndUntil, "1790000000000", 1790000000000},
      {Pref::DndUntil, " 12 ", 12},
      {Pref::DndUntil, "soon", 0},
      {Pref::TouchedAt, "inf", 0},
      {Pref::UpdateSnooze, "-5", -5},
      {Pref::Size, nullptr, 2},
      {Pref::Size, "small", 1.5},
      {Pref::Size, "large", 2.5},
      {Pref::Size, "LARGE", 2},
  };
  for (const Case& c : cases) {
    if (c.stored) {
      prefs.set(c.pref, QString::fromLatin1(c.stored));
    } else {
      // A null stored text removes the key, so the default is what gets checked.
      prefs.remove(c.pref);
    }
    const PrefSpec& s = prefSpec(c.pref);
    // The reader is chosen by the key's kind, and any kind other than Switch or Millis goes
    // through sizeUnit.
    const double got = s.kind == PrefKind::Switch   ? double(prefs.on(c.pref))
                       : s.kind == PrefKind::Millis ? prefs.millis(c.pref)
                                                    : prefs.sizeUnit();
    EXPECT_EQ(got, c.want) << s.key << " = " << (c.stored ? c.stored : "absent");
  }
  // setMillis rounds, so 1234.6 is stored as 1235.
  prefs.setMillis(Pref::DndUntil, 1234.6);
  EXPECT_EQ(prefs.text(Pref::DndUntil), QStringLiteral("1235"));
}

// Makes a file unwritable even for root where the file system allows it.
bool lockFile(const QString& path) {
  // Permission bits alone do not stop root, so the immutable flag is tried as well. Its errors are
  // silenced where the file system lacks it.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser);
  const QString cmd = QStringLiteral("chattr +i '%1' 2>/dev/null").arg(path);
  std::system(cmd.toLocal8Bit().constData());
  // Success is reported only when a real write fails with AccessError, so a lock that did not take
  // makes the caller skip.
  QSettings probe(path, QSettings::IniFormat);
  probe.setValue(QStringLiteral("probe"), 1);
  probe.sync();
  return probe.status() == QSettings::AccessError;
}

void unlockFile(const QString& path) {
  const QString cmd = QStringLiteral("chattr -i '%1' 2>/dev/null").arg(path);
  std::system(cmd.toLocal8Bit().constData());
  // Owner write access is restored so the temporary directory can remove the file.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(Prefs, AFailedWriteIsIgnoredAndEarlierValuesStillRead) {
  QTemporaryDir dir;
  const QString path = dir.filePath("locked.ini");
  {
    Prefs writer(path);
    writer.set(Pref::Size, QStringLiteral("small"));
    writer.set(Pref::DndUntil, QStringLiteral("4102444800000"));
  }
  if (!lockFile(path)) {
    unlockFile(path);
    GTEST_SKIP() << "cannot make a file unwritable here";
  }
  Prefs prefs(path);
  // The refused write must leave the earlier values readable, as the reads below check.
  prefs.set(Pref::X, QStringLiteral("300"));  // fails on disk
  EXPECT_EQ(prefs.sizeUnit(), 1.5);
  EXPECT_EQ(prefs.millis(Pref::DndUntil), 4102444800000.0);
  unlockFile(path);
}

}  // namespace
}  // namespace kv
