#pragma once
// The stand-in service on loopback and the stand-in program on the test desktop, unbound at
// first, with the pet window found; both end with the test.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <map>

#include "tests/e2e/bound_pet_driver.h"
#include "tests/support/standin_harness.h"

namespace kv::e2e {

class StandinPetE2E : public ::testing::Test {
 protected:
  // `shotPrefix` names the pictures the driver keeps under KV_SHOT_DIR; `standinArgs` are
  // given to the stand-in besides --pictures-here, and `prefs` are stored for the program
  // before it starts (local preference keys and values).
  explicit StandinPetE2E(QString shotPrefix, QStringList standinArgs = {},
                         std::map<QString, QString> prefs = {})
      : shotPrefix_(std::move(shotPrefix)),
        standinArgs_(std::move(standinArgs)),
        prefs_(std::move(prefs)) {}

  void SetUp() override {
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "needs the test X server";
    ASSERT_TRUE(home.isValid());
    if (!prefs_.empty()) {
      QSettings stored(
          QDir(home.path()).filePath(QString::fromUtf8(kv::build::kAppId) + "/prefs.ini"),
          QSettings::IniFormat);
      for (const auto& [key, value] : prefs_) stored.setValue(key, value);
      stored.sync();
      ASSERT_EQ(stored.status(), QSettings::NoError);
    }
    const kv::test::StandinStart s =
        kv::test::startStandin(standin, QStringList{"--pictures-here"} + standinArgs_);
    ASSERT_FALSE(s.origin.isEmpty()) << s.output.toStdString();
    origin = s.origin;
    service.origin = origin;
    driver.shots = qEnvironmentVariable("KV_SHOT_DIR");
    driver.shotPrefix = shotPrefix_;

    ASSERT_TRUE(startPetProgram(program, home.path(), origin));
    ASSERT_TRUE(driver.attach(10000)) << "no pet window";
  }

  void TearDown() override {
    program.kill();
    program.waitForFinished(3000);
    standin.kill();
    standin.waitForFinished(3000);
  }

  QTemporaryDir home;
  QProcess standin, program;
  QString origin;
  StandinControl service;
  PetDriver driver;

 private:
  QString shotPrefix_;
  QStringList standinArgs_;
  std::map<QString, QString> prefs_;
};

}  // namespace kv::e2e
