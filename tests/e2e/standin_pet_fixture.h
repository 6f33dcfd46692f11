#pragma once
// The stand-in service on loopback and the stand-in program on the test desktop, unbound at
// first, with the pet window found; both end with the test.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "tests/e2e/bound_pet_driver.h"
#include "tests/support/standin_harness.h"

namespace kv::e2e {

class StandinPetE2E : public ::testing::Test {
 protected:
  // `shotPrefix` names the pictures the driver keeps under KV_SHOT_DIR.
  explicit StandinPetE2E(QString shotPrefix) : shotPrefix_(std::move(shotPrefix)) {}

  void SetUp() override {
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "needs the test X server";
    ASSERT_TRUE(home.isValid());
    const kv::test::StandinStart s = kv::test::startStandin(standin, {"--pictures-here"});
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
};

}  // namespace kv::e2e
