// What the tray costs while nobody touches it, embedded in a real XEmbed tray host: no timer
// of its own, and the figure of how often the main thread wakes meanwhile.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <iostream>

#include "native/host/bridge.h"
#include "native/tray/tray.h"

using namespace kv;

static void initAssets() { Q_INIT_RESOURCE(assets); }

namespace {

// Times this thread gave up the processor to wait: each is one wake-up afterwards.
qint64 waitsOfThisThread() {
  QFile f(QStringLiteral("/proc/self/task/%1/status").arg(gettid()));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(24).trimmed().toLongLong();
  return -1;
}

void idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

TEST(TrayAtRest, OwnsNoTimerAndTheIdleLoopSleeps) {
  if (QStandardPaths::findExecutable("trayer").isEmpty()) GTEST_SKIP() << "trayer is missing";
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server";
  initAssets();
  QProcess trayer;
  trayer.start("trayer", {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width",
                          "240", "--heighttype", "pixel", "--height", "44"});
  ASSERT_TRUE(trayer.waitForStarted());

  ManualLoop clock;
  Bridge bridge;
  QWidget pet;
  Tray tray(TrayDeps{.bridge = bridge,
                     .loop = clock,
                     .petWindow = [&] { return &pet; },
                     .openWindow = {},
                     .installPendingUpdate = {},
                     .exit = {}});
  QElapsedTimer t;
  t.start();
  while (!QSystemTrayIcon::isSystemTrayAvailable() && t.elapsed() < 8000) idle(50);
  ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
  tray.setup();
  TrayInfo info;
  info.name = "团子";
  info.bound = true;
  info.unread = 2;
  info.update = "1.1.0";
  ASSERT_EQ(tray.update(info), "");
  while (tray.icon()->geometry().isEmpty() && t.elapsed() < 8000) idle(50);
  ASSERT_FALSE(tray.icon()->geometry().isEmpty()) << "the icon was never embedded";
  idle(500);
  if (const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !dir.isEmpty())
    QProcess::execute("import", {"-window", "root", dir + "/tray-update-icon.png"});

  // Nothing of the tray's, the embedded icon window included, waits on a timer.
  QObjectList objects{&tray, tray.icon(), tray.menu()};
  objects += tray.findChildren<QObject*>();
  objects += tray.menu()->findChildren<QObject*>();
  for (QWidget* w : QApplication::topLevelWidgets()) objects << w;
  auto* dispatcher = QAbstractEventDispatcher::instance();
  for (QObject* o : objects)
    EXPECT_TRUE(dispatcher->registeredTimers(o).isEmpty()) << o->metaObject()->className();

  const qint64 before = waitsOfThisThread();
  idle(3000);  // the one timer here is the test's own, to end the wait
  const qint64 waits = waitsOfThisThread() - before;
  std::cout << "[ figure   ] main-thread wake-ups in 3 s with the tray at rest: " << waits
            << " (one is the test's own timer)\n";
  RecordProperty("wakeups_3s", int(waits));

  trayer.kill();
  trayer.waitForFinished(5000);
}
