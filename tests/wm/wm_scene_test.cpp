// The pet's main scenes under whichever window manager the test desktop runs (KV_WM): start
// place on the floor line of the work area, on top without the focus or a task-list entry,
// clicks beside it reaching what lies below, the bind window, climbing a raised window, hiding
// beside a full-screen window, and a screen mode change. Geometry comes from the X server.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>

namespace {

constexpr int kPetW = 260, kPetH = 300, kFeet = 296;

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(5000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
QString xdo(const QStringList& args) { return run(QStringLiteral("xdotool"), args); }

bool waitFor(const std::function<bool()>& ok, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (ok()) return true;
    QTest::qWait(50);
  }
  return ok();
}

QString wm() { return qEnvironmentVariable("KV_WM", QStringLiteral("openbox")); }
// A tiling manager lays every ordinary window out itself: no window stands free in front with
// room above it to climb.
bool tiling() { return wm() == QLatin1String("i3"); }

// Where the server has the client area. (xdotool adds the window's offset in its frame a
// second time, which is mutter's whole title bar.)
QRect geometryOf(const QString& id) {
  QRect r;
  for (const QString& line : run("xwininfo", {"-id", id}).split('\n')) {
    const int v = line.section(':', 1).trimmed().toInt();
    if (line.contains("Absolute upper-left X:")) r.moveLeft(v);
    if (line.contains("Absolute upper-left Y:")) r.moveTop(v);
    if (line.contains("Width:")) r.setWidth(v);
    if (line.contains("Height:")) r.setHeight(v);
  }
  return r;
}

// The work area of the (single) monitor: the manager's, or the whole screen without one.
QRect workArea() {
  const QString wa = run("xprop", {"-root", "_NET_WORKAREA"});
  const QStringList n = wa.section('=', 1).split(',', Qt::SkipEmptyParts);
  if (n.size() >= 4) return QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
  const QString dim = run(
      "sh", {"-c", "xdpyinfo | sed -n 's/.*dimensions: *\\([0-9]*\\)x\\([0-9]*\\).*/\\1 \\2/p'"});
  return QRect(0, 0, dim.section(' ', 0, 0).toInt(), dim.section(' ', 1, 1).toInt());
}

class WmScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "needs the test X server";
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* k : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      env.insert(k, home.path());
    env.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromLocal8Bit(qgetenv("KV_PET_BIN")), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(waitFor(
        [&] {
          for (const QString& id :
               xdo({"search", "--onlyvisible", "--name", "Kivomi 桌面宠物"}).split('\n')) {
            if (!id.isEmpty() && geometryOf(id).size() == QSize(kPetW, kPetH)) petId = id;
          }
          return !petId.isEmpty();
        },
        8000))
        << "no pet window under " << wm().toStdString();
    ASSERT_TRUE(waitFor(
        [&] {
          bindId = xdo({"search", "--onlyvisible", "--name", "绑定桌面宠物"}).section('\n', 0, 0);
          return !bindId.isEmpty();
        },
        5000))
        << "the bind window did not open";
  }
  void TearDown() override {
    windows.clear();
    program.kill();
    program.waitForFinished(3000);
  }
  QRect pet() const { return geometryOf(petId); }
  int floorY() const { return workArea().bottom() + 1 - kPetH; }
  static QString underMouse() {
    return xdo({"getmouselocation", "--shell"}).section("WINDOW=", 1, 1).section('\n', 0, 0);
  }
  QWidget* open(int x, int y, int w, int h) {
    auto win = std::make_unique<QWidget>();
    win->setWindowTitle(QStringLiteral("scene window"));
    win->setGeometry(x, y, w, h);
    win->show();
    QWidget* raw = win.get();
    windows.push_back(std::move(win));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(raw));
    xdo({"windowactivate", QString::number(raw->winId())});
    return raw;
  }

  QTemporaryDir home;
  QProcess program;
  QString petId, bindId;
  std::vector<std::unique_ptr<QWidget>> windows;
};

TEST_F(WmScene, StartsOnTheFloorOnTopUnfocusedAndLetsClicksBesideIt) {
  const QRect area = workArea();
  // The bind window opens centred and takes the focus.
  const QRect bind = geometryOf(bindId);
  EXPECT_LE(std::abs(bind.center().x() - area.center().x()), 40) << bind.x();
  EXPECT_LE(std::abs(bind.center().y() - area.center().y()), 60) << bind.y();
  EXPECT_TRUE(waitFor([&] { return xdo({"getactivewindow"}) == bindId; }, 3000));
  xdo({"windowminimize", bindId});

  ASSERT_TRUE(waitFor([&] { return pet().y() == floorY(); }, 6000)) << "pet y " << pet().y();
  const QRect p = pet();
  EXPECT_LE(p.right(), area.right()) << "beyond the right end";
  EXPECT_GT(p.x(), area.center().x()) << "not at the right end";
  EXPECT_TRUE(waitFor(
      [&] {
        return !xdo({"search", "--onlyvisible", "--name", "Kivomi 桌面宠物"}).isEmpty();
      },
      3000))
      << "the pet went with the bind window";
  EXPECT_NE(xdo({"getactivewindow"}), petId) << "the pet took the focus";
  // Task lists show the manager's clients that do not ask to be skipped.
  const QString clients = run("xprop", {"-root", "_NET_CLIENT_LIST"});
  const bool listed = clients.contains(QString::asprintf("0x%lx", petId.toULong()));
  EXPECT_TRUE(!listed ||
              run("xprop", {"-id", petId, "_NET_WM_STATE"}).contains("_NET_WM_STATE_SKIP_TASKBAR"))
      << "in the task list";

  // The mouse reaches the pet over its body (X names the manager's frame, if any) and the
  // desktop beside it. The left end of the work area is free of panels and bars (i3 docks
  // one at the top).
  const QString free = QString::number(area.left() + 5),
                middle = QString::number(area.center().y());
  xdo({"mousemove", free, middle});
  QTest::qWait(300);
  const QString desktop = underMouse();
  xdo({"mousemove", QString::number(p.x() + 130), QString::number(p.y() + 240)});
  ASSERT_TRUE(waitFor([&] { return underMouse() != desktop; }, 3000))
      << "the pet never took the mouse";
  const QString petFrame = underMouse();
  xdo({"mousemove", QString::number(p.x() + 6), QString::number(p.y() + 6)});
  EXPECT_TRUE(waitFor([&] { return underMouse() == desktop; }, 3000)) << "beside the pet";

  // A window of another program to the front stays below the pet.
  QWidget* w = open(p.x() - 100, p.y() - 50, 500, 300);
  QTest::qWait(2500);  // the topmost keeper's round
  xdo({"mousemove", QString::number(pet().x() + 130), QString::number(pet().y() + 240)});
  if (pet().y() == floorY())
    EXPECT_TRUE(waitFor([&] { return underMouse() == petFrame; }, 3000)) << "covered by a window";
  w->hide();
  xdo({"mousemove", free, middle});
}

TEST_F(WmScene, ClimbsTheFrontWindowFallsWhenItClosesAndHidesBesideFullScreen) {
  xdo({"windowminimize", bindId});
  ASSERT_TRUE(waitFor([&] { return pet().y() == floorY(); }, 6000)) << "pet y " << pet().y();
  QTest::qWait(1200);
  QWidget* w = open(500, 500, 800, 400);
  if (tiling()) {
    // The manager fills the screen with the window: no top edge with room above it.
    QTest::qWait(2500);
    EXPECT_EQ(pet().y(), floorY()) << "a tiled window has no free top edge";
  } else {
    const int top = w->frameGeometry().top();
    ASSERT_TRUE(waitFor([&] { return pet().y() + kFeet == w->frameGeometry().top(); }, 5000))
        << "pet y " << pet().y() << " window top " << top;
    w->hide();
    EXPECT_TRUE(waitFor([&] { return pet().y() == floorY(); }, 4000)) << "pet y " << pet().y();
  }
  // Full screen in front: the pet lies at the right edge, mostly beyond it, and comes back.
  w->show();
  xdo({"windowactivate", QString::number(w->winId())});
  w->setWindowState(Qt::WindowFullScreen);
  const QRect area = workArea();
  EXPECT_TRUE(waitFor([&] { return pet().right() > area.right(); }, 8000)) << "pet x " << pet().x();
  const int hiddenX = pet().x();
  w->setWindowState(Qt::WindowNoState);
  w->hide();
  EXPECT_TRUE(waitFor([&] { return pet().x() < hiddenX; }, 8000)) << "pet x " << pet().x();
}

TEST_F(WmScene, AScreenModeChangeBringsThePetOntoTheNewFloorLine) {
  xdo({"windowminimize", bindId});
  ASSERT_TRUE(waitFor([&] { return pet().y() == floorY(); }, 6000)) << "pet y " << pet().y();
  run("xrandr",
      {"--newmode", "kv1280", "74.25", "1280", "1390", "1430", "1650", "720", "725", "730", "750"});
  run("xrandr", {"--addmode", "screen", "kv1280"});
  run("xrandr", {"--output", "screen", "--mode", "kv1280"});
  // The 30-second refresh would take up to half a minute; screen notices act at once.
  EXPECT_TRUE(waitFor(
      [&] {
        const QRect a = workArea(), p = pet();
        return a.width() <= 1280 && p.y() == floorY() && p.center().x() <= a.right();
      },
      3000))
      << "pet at " << pet().x() << "," << pet().y() << " area bottom " << workArea().bottom();
  run("xrandr", {"--output", "screen", "--mode", "1920x1080"});
  EXPECT_TRUE(waitFor([&] { return workArea().width() > 1280 && pet().y() == floorY(); }, 3000))
      << "pet y " << pet().y();
}

}  // namespace
