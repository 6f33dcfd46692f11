// The running pet dragged with the real mouse from a monitor of scale 1 onto one of another
// scale, on the X server: the 1920 x 1080 screen split into two RandR monitors before the
// application starts, Qt told their scales through QT_SCREEN_SCALE_FACTORS. One layout per
// run (argument right, left or above):
//   right  KVP 960 x 1080 at (0, 0) scale 1,    KVS 960 x 1080 at (960, 0) scale 2
//   left   KVS 960 x 780 at (0, 300) scale 1.5, KVP 960 x 1080 at (960, 0) scale 1
//   above  KVS 1520 x 640 at (400, 0) scale 2,  KVP 1920 x 440 at (0, 640) scale 1
// (physical pixels; KVP is the primary one). Qt's and the desktop's coordinates of KVS differ
// as it does not start at (0, 0).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <string>

#include "app/pet_process.h"
#include "common/paths.h"

using namespace kv;

namespace {

struct Layout {
  std::string name;
  QRect primary, other;       // physical
  double scale = 1;           // of the other one
  QPoint onPrimary, onOther;  // where the pointer lets go on each, physical
};
Layout layout;

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(5000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
void xdo(const QStringList& args) { run("xdotool", args); }

// The window's place and size as the server has it.
QRect serverGeometry(const QWidget* w) {
  QRect r;
  for (const QString& line :
       run("xdotool", {"getwindowgeometry", "--shell", QString::number(w->winId())}).split('\n')) {
    const QStringList kv = line.split('=');
    if (kv.size() != 2) continue;
    const int v = kv[1].toInt();
    if (kv[0] == "X") r.moveLeft(v);
    if (kv[0] == "Y") r.moveTop(v);
    if (kv[0] == "WIDTH") r.setWidth(v);
    if (kv[0] == "HEIGHT") r.setHeight(v);
  }
  return r;
}

// From the primary monitor onto the other one, then back.
TEST(X11MixedScales, ADraggedPetStaysUnderThePointerAndLandsOnTheMonitorItWasThrownOnto) {
  if (QGuiApplication::platformName() != "xcb" || QGuiApplication::screens().size() != 2)
    GTEST_SKIP() << "needs the X11 test desktop with RandR monitors";
  QtLoop loop;
  Host host(loop);
  host.createWindows();
  host.setup();
  QWidget* pet = host.window(labels::kPet);
  // It starts on the primary monitor.
  pet->move(layout.primary.center() - QPoint(130, 150));
  PetProcess process(host, loop);
  process.boot();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pet));
  // Placed on the floor of its monitor.
  QRect booted;
  for (int i = 0; i < 50 && !layout.primary.contains(booted.center()); ++i) {
    QTest::qWait(100);
    booted = serverGeometry(pet);
  }
  ASSERT_TRUE(layout.primary.contains(booted.center())) << booted.x() << "," << booted.y();
  QTest::qWait(500);

  struct Leg {
    QPoint target;
    QRect monitor;
    double scale;
  };
  const Leg toOther{layout.onOther, layout.other, layout.scale};
  const Leg toPrimary{layout.onPrimary, layout.primary, 1};
  // Back again: from the monitor above, down onto the one below.
  for (const Leg& leg : {toOther, toPrimary}) {
    SCOPED_TRACE(leg.scale);
    const QRect start = serverGeometry(pet);
    ASSERT_FALSE(leg.monitor.contains(start.center())) << "starts on the other monitor";
    // The middle of the pet's box: window point (130, 240) at the scale it is shown with.
    const double from = pet->screen()->devicePixelRatio();
    const QPoint press = start.topLeft() + QPoint(130, 240) * from;
    xdo({"mousemove", QString::number(press.x()), QString::number(press.y())});
    QTest::qWait(200);
    xdo({"mousedown", "1"});
    QTest::qWait(100);
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
      const QPoint at = press + (leg.target - press) * i / kSteps;
      xdo({"mousemove", QString::number(at.x()), QString::number(at.y())});
      QTest::qWait(40);
    }
    QTest::qWait(400);
    // The same pet pixel stays under the pointer: (130, 240) logical, at the new scale.
    const QRect carried = serverGeometry(pet);
    const QPoint want = leg.target - QPoint(130, 240) * leg.scale;
    EXPECT_NEAR(carried.x(), want.x(), 3);
    EXPECT_NEAR(carried.y(), want.y(), 3);
    EXPECT_EQ(pet->screen()->devicePixelRatio(), leg.scale);

    xdo({"mouseup", "1"});
    QTest::qWait(2500);  // falls and lands
    const QRect landed = serverGeometry(pet);
    EXPECT_TRUE(leg.monitor.contains(landed.center()))
        << "landed at " << landed.x() << "," << landed.y();
    EXPECT_EQ(pet->screen()->devicePixelRatio(), leg.scale);
    EXPECT_NEAR(landed.width(), 260 * leg.scale, 1);
  }
}

QString geometryArg(const QRect& r) {
  return QStringLiteral("%1/%2x%3/%4+%5+%6")
      .arg(r.width())
      .arg(r.width() / 4)
      .arg(r.height())
      .arg(r.height() / 4)
      .arg(r.x())
      .arg(r.y());
}

}  // namespace

int main(int argc, char** argv) {
  Q_INIT_RESOURCE(assets);  // the pet's pictures
  const std::string which = argc > 1 ? argv[1] : "right";
  if (which == "left") {
    layout = {which,     QRect(960, 0, 960, 1080), QRect(0, 300, 960, 780), 1.5, {1400, 500},
              {400, 700}};
  } else if (which == "above") {
    layout = {which,      QRect(0, 640, 1920, 440), QRect(400, 0, 1520, 640), 2, {900, 950},
              {1200, 500}};
  } else {
    layout = {which, QRect(0, 0, 960, 1080), QRect(960, 0, 960, 1080), 2, {400, 380}, {1400, 500}};
  }
  static QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
  // A pet that stays where it is put: no walking, no climbing onto windows.
  const QString file = paths::prefsFile();
  QDir().mkpath(QFileInfo(file).path());
  QFile prefs(file);
  if (prefs.open(QIODevice::WriteOnly))
    prefs.write("[General]\nkv-desktop-roam=0\nkv-desktop-perch=0\n");
  prefs.close();

  const bool onX = !qEnvironmentVariableIsEmpty("DISPLAY");
  if (onX) {
    QProcess::execute("xrandr", {"--setmonitor", "*KVP", geometryArg(layout.primary), "screen"});
    QProcess::execute("xrandr", {"--setmonitor", "KVS", geometryArg(layout.other), "none"});
    qputenv("QT_SCREEN_SCALE_FACTORS", QStringLiteral("KVP=1;KVS=%1").arg(layout.scale).toUtf8());
  }
  int rc = 0;
  {
    prepareProcessEnvironment();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  if (onX) {
    QProcess::execute("xrandr", {"--delmonitor", "KVS"});
    QProcess::execute("xrandr", {"--delmonitor", "KVP"});
  }
  return rc;
}
