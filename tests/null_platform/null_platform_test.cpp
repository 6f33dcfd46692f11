// A platform without the features says so: autostart reads off and cannot be switched on,
// updates are never offered nor installed, and nothing is pretended.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include "buildconfig.h"
#include "common/paths.h"
#include "native/host/end_signals.h"
#include "native/services/system_info.h"
#include "native/tray/autostart.h"
#include "native/updater/update_installer.h"
#include "native/updater/update_manifest.h"

namespace kv {
namespace {

TEST(NullPlatform, AutostartReadsOffAndOnlySwitchingOffSucceeds) {
  auto autostart = systemAutostart();
  ASSERT_TRUE(autostart);
  const AutostartState before = autostart->read();
  EXPECT_FALSE(before.enabled);
  EXPECT_TRUE(before.error.isEmpty());

  EXPECT_EQ(autostart->write(true), "这个系统不支持开机自动启动");
  EXPECT_FALSE(autostart->read().enabled);  // a refused switch leaves it off
  EXPECT_EQ(autostart->write(false), "");
  EXPECT_FALSE(autostart->read().enabled);
}

TEST(NullPlatform, UpdatesAreNeitherOfferedNorInstalled) {
  auto installer = makeUpdateInstaller();
  ASSERT_TRUE(installer);

  // A manifest offering every published platform a newer version has nothing for this one.
  const QJsonObject entry{{"url", "https://www.kivomi.example/p"}, {"signature", "sig"}};
  QJsonObject platforms;
  for (const char* key : {"windows-x86_64", "linux-x86_64", "linux-aarch64"})
    platforms.insert(key, entry);
  const QByteArray manifest =
      QJsonDocument(QJsonObject{{"version", "9.0.0"}, {"platforms", platforms}}).toJson();
  const ManifestReading r = readManifest(manifest, "1.0.9", installer->target(), false);
  EXPECT_FALSE(r.offer.has_value());
  EXPECT_FALSE(r.error.isEmpty());

  const InstallOutcome out = installer->install("package", "9.0.0");
  EXPECT_EQ(out.error, "这个系统不能自动安装更新，请到官网下载新版本");
  EXPECT_FALSE(out.takeOver.has_value());

  // A restart starts the running program again.
  EXPECT_EQ(installer->restartLaunch().program, QCoreApplication::applicationFilePath());
}

TEST(NullPlatform, ARestartedProgramDoesNotWaitForAProcessItCannotSee) {
  EXPECT_FALSE(platform::processRunning(QCoreApplication::applicationPid()));
  qputenv(kPredecessorEnv, QByteArray::number(QCoreApplication::applicationPid()));
  EXPECT_TRUE(waitForUpdatedPredecessor(60000));
  EXPECT_FALSE(qEnvironmentVariableIsSet(kPredecessorEnv));
}

TEST(NullPlatform, FoldersAndSystemFactsComeFromQt) {
  const QString id = QString::fromUtf8(build::kAppId);
  for (const QString& dir : {paths::roamingDataDir(), paths::localDataDir()}) {
    EXPECT_TRUE(QDir::isAbsolutePath(dir)) << dir.toStdString();
    EXPECT_EQ(QDir(dir).dirName(), id);
  }
  const QString runtime = paths::runtimeDir();
  EXPECT_EQ(paths::localServerName("pet"),
            runtime.isEmpty() ? QString("pet") : QDir(runtime).filePath("pet"));

  EXPECT_FALSE(platform::osName().isEmpty());
  const SystemInfo info = systemInfo();
  EXPECT_FALSE(info.os.isEmpty());
  EXPECT_FALSE(info.os_version.isEmpty());

  // No termination signals of its own to watch, but a watcher all the same.
  EXPECT_TRUE(watchEndSignals([](const QString&) {}));
}

}  // namespace
}  // namespace kv
