#include "ui/prefs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>

namespace kv {
namespace {

TEST(Prefs, ValuesReadAsStoredAndJunkReadsAsAbsentOrDefault) {
  QTemporaryDir dir;
  Prefs prefs(dir.filePath("prefs.ini"));
  EXPECT_FALSE(prefs.get(keys::kSize));
  EXPECT_EQ(prefs.sizeUnit(), 2);
  EXPECT_TRUE(prefs.on(keys::kRoam));

  // Texts with commas, quotes and a leading @ come back unchanged (the seen list is JSON).
  const QString seen = QStringLiteral(R"(["n1:1","n2:3"])");
  prefs.set(keys::kSeen, seen);
  prefs.set(keys::kTips, QStringLiteral("@1.0.9"));
  EXPECT_EQ(prefs.get(keys::kSeen), seen);
  EXPECT_EQ(prefs.get(keys::kTips), QStringLiteral("@1.0.9"));

  // A second store on the same file (another window) sees the write at its next read.
  Prefs other(dir.filePath("prefs.ini"));
  prefs.set(keys::kSize, QStringLiteral("large"));
  prefs.set(keys::kRoam, QStringLiteral("0"));
  EXPECT_EQ(other.sizeUnit(), 2.5);
  EXPECT_FALSE(other.on(keys::kRoam));

  for (const char* junk : {"abc", "1e999", "NaN", "", "inf"}) {
    prefs.set(keys::kX, QString::fromLatin1(junk));
    EXPECT_FALSE(prefs.number(keys::kX)) << junk;
    EXPECT_EQ(prefs.millis(keys::kX), 0) << junk;
  }
  prefs.set(keys::kSize, QStringLiteral("huge"));
  EXPECT_EQ(prefs.sizeUnit(), 2);
}

// Makes a file unwritable even for root where the file system allows it.
bool lockFile(const QString& path) {
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser);
  const QString cmd = QStringLiteral("chattr +i '%1' 2>/dev/null").arg(path);
  std::system(cmd.toLocal8Bit().constData());
  QSettings probe(path, QSettings::IniFormat);
  probe.setValue(QStringLiteral("probe"), 1);
  probe.sync();
  return probe.status() == QSettings::AccessError;
}

void unlockFile(const QString& path) {
  const QString cmd = QStringLiteral("chattr -i '%1' 2>/dev/null").arg(path);
  std::system(cmd.toLocal8Bit().constData());
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(Prefs, AFailedWriteIsIgnoredAndEarlierValuesStillRead) {
  QTemporaryDir dir;
  const QString path = dir.filePath("locked.ini");
  {
    Prefs writer(path);
    writer.set(keys::kSize, QStringLiteral("small"));
    writer.set(keys::kDndUntil, QStringLiteral("4102444800000"));
  }
  if (!lockFile(path)) {
    unlockFile(path);
    GTEST_SKIP() << "cannot make a file unwritable here";
  }
  Prefs prefs(path);
  prefs.set(keys::kX, QStringLiteral("300"));  // fails on disk
  EXPECT_EQ(prefs.sizeUnit(), 1.5);
  EXPECT_EQ(prefs.millis(keys::kDndUntil), 4102444800000.0);
  unlockFile(path);
}

}  // namespace
}  // namespace kv
