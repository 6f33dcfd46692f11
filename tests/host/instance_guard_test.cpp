// The single-instance guard's lock: what a crashed process can leave behind.
#include "native/host/instance_guard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include "common/paths.h"

using namespace kv;

TEST(InstanceGuard, LeftoversOfACrashedProcessDoNotKeepTheProgramFromStarting) {
  const QString key = "kivomi-test-stale-" + QString::number(QCoreApplication::applicationPid());
  const QString lockPath = QDir(paths::runtimeDir()).filePath(key + ".lock");
  struct Row {
    const char* name;
    QByteArray content;
  } rows[] = {
      // pid, application name, host name: a process that is gone.
      {"dead owner",
       "999999999\nkivomi-desktop-pet\n" + QSysInfo::machineHostName().toUtf8() + "\n"},
      // Died between creating the lock and writing into it.
      {"empty", ""},
  };
  for (const Row& row : rows) {
    QDir().mkpath(paths::runtimeDir());
    QFile f(lockPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << row.name;
    f.write(row.content);
    f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    f.close();
    // A socket file of the dead server is left too.
    QFile(paths::localServerName(key)).open(QIODevice::WriteOnly);

    auto guard = InstanceGuard::claim(key);
    ASSERT_TRUE(guard) << row.name;
    EXPECT_TRUE(guard->listening()) << row.name;
    guard.reset();
    EXPECT_FALSE(QFile::exists(lockPath)) << row.name;
  }
}
