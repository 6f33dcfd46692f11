// The real program, launched as a user would: one pet however many copies start at once, a
// crashed copy's leftovers do not block the next start, and a signal ends it cleanly.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <vector>

namespace {

// A fresh desktop session's folders for the copies started from one fixture.
struct Session {
  QTemporaryDir dir;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  Session() {
    for (const char* sub : {"home", "data", "config", "cache", "run", "tmp"})
      QDir(dir.path()).mkpath(sub);
    QFile::setPermissions(dir.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("HOME", dir.filePath("home"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    env.insert("TMPDIR", dir.filePath("tmp"));
    env.insert("QT_QPA_PLATFORM", "xcb");
  }
  std::unique_ptr<QProcess> start() const {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(qEnvironmentVariable("KV_PET_BIN"), {});
    return p;
  }
  QString petLog() const {
    QDir data(dir.filePath("data"));
    const QStringList found = data.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return found.isEmpty() ? QString() : data.filePath(found.first() + "/logs/pet.log");
  }
};

bool running(const QProcess& p) { return p.state() != QProcess::NotRunning; }

void stop(QProcess& p, int sig) {
  if (!running(p)) return;
  ::kill(pid_t(p.processId()), sig);
  p.waitForFinished(15000);
}

}  // namespace

TEST(HostProcess, FiveCopiesStartedAtOnceGiveExactlyOnePetEveryTime) {
  Session s;
  for (int round = 0; round < 20; ++round) {
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < 5; ++i) copies.push_back(s.start());
    // The copies that lose hand their launch over and end; the winner stays.
    const auto alive = [&] {
      return std::count_if(copies.begin(), copies.end(), [](auto& p) { return running(*p); });
    };
    (void)QTest::qWaitFor([&] { return alive() <= 1; }, 30000);
    QTest::qWait(300);  // a second winner would still be running now
    EXPECT_EQ(alive(), 1) << "round " << round;
    for (auto& p : copies) {
      if (!running(*p)) {
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << "round " << round;
        EXPECT_EQ(p->exitCode(), 0) << "round " << round;
      }
    }
    // Killed like a crash: the next round starts over the leftovers of a dead winner.
    for (auto& p : copies) stop(*p, SIGKILL);
    if (HasFailure()) break;
  }
}

TEST(HostProcess, SignalsEndTheProgramCleanlyWithItsLogWrittenOut) {
  for (const int sig : {SIGTERM, SIGINT}) {
    Session s;
    auto p = s.start();
    ASSERT_TRUE(p->waitForStarted(10000));
    // Until the pet has booted and logged its first play.
    (void)QTest::qWaitFor([&] { return QFile(s.petLog()).size() > 0; }, 20000);
    ASSERT_TRUE(running(*p)) << sig;
    stop(*p, sig);
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << sig;
    EXPECT_EQ(p->exitCode(), 0) << sig;
    QFile log(s.petLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << sig;
    // The host's own last line says why the program ended.
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    EXPECT_TRUE(lines.last().endsWith("ended by signal " + QByteArray::number(sig)))
        << lines.last().toStdString();
  }
}
