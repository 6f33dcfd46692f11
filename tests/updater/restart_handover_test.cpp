// The program the updater restarts must not hand its launch over to the old process that is
// still quitting: it waits for it and then becomes the running instance itself.

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include "common/paths.h"
#include "native/host/instance_guard.h"
#include "native/updater/update_installer.h"

namespace kv {
namespace {

bool guardAnswers() {
  QLocalSocket probe;
  probe.connectToServer(paths::localServerName(InstanceGuard::productKey()));
  const bool up = probe.waitForConnected(300);
  probe.abort();  // a connection without a line is no launch
  return up;
}

void startPet(QProcess& p, qint64 predecessor = 0) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (predecessor) env.insert(kPredecessorEnv, QString::number(predecessor));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(qEnvironmentVariable("KV_PET_BIN"), {});
}

TEST(RestartHandover, TheRestartedProgramWaitsForTheOldOneInsteadOfHandingOver) {
  QProcess old;
  startPet(old);
  ASSERT_TRUE(QTest::qWaitFor(guardAnswers, 30000)) << "the first program holds the guard";

  // An ordinary second launch hands over and ends at once.
  QProcess second;
  startPet(second);
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 0);

  QProcess restarted;
  startPet(restarted, old.processId());
  ASSERT_TRUE(restarted.waitForStarted());
  QTest::qWait(1500);
  EXPECT_EQ(restarted.state(), QProcess::Running) << "handed over to the quitting program";

  old.terminate();
  ASSERT_TRUE(old.waitForFinished(10000));
  // Now the restarted program is the instance: it answers the guard and keeps running.
  EXPECT_TRUE(QTest::qWaitFor(guardAnswers, 30000));
  EXPECT_EQ(restarted.state(), QProcess::Running);
  restarted.terminate();
  restarted.waitForFinished(10000);
}

}  // namespace
}  // namespace kv
