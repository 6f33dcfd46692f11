// The pet's main scenes under whichever window manager the test desktop runs (KV_WM): start
// place on the floor line of the work area, on top without the focus or a task-list entry,
// clicks beside it reaching what lies below, the bind window, climbing a raised window, hiding
// beside a full-screen window, the manager started again in place, a monitor taken away and a
// screen mode change.
// Geometry comes from the X server. KV_SHOT_DIR, when set, receives a picture of the screen as
// each failed test ended.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>

#include "native/services/credential_store.h"
#include "tests/e2e/e2e_desktop.h"

namespace {

constexpr int kPetW = 260, kPetH = 300, kFeet = 296;
// The pet's box at the default size (64 x 56 sprite pixels, 2 each), centred in its window: the
// window's transparent margins may stand beyond the screen's edge while the box is inside.
constexpr int kBoxW = 128, kBoxX = (kPetW - kBoxW) / 2;
// Hiding lays 55 % of the box (70.4 pixels, rounded) beyond the right end of the walk range.
constexpr int kHideShift = 70;

using kv::e2e::run;
using kv::e2e::waitFor;
using kv::e2e::xdo;

QString wm() { return qEnvironmentVariable("KV_WM", QStringLiteral("openbox")); }
// A tiling manager lays every ordinary window out itself: no window stands free in front with
// room above it to climb.
bool tiling() { return wm() == QLatin1String("i3"); }
// Without a manager nothing tells which window is in front or full screen: the pet keeps to
// the floor line of the whole screen.
bool managed() { return wm() != QLatin1String("none"); }

// The window holding the keyboard focus: the manager's active window, or the server's focus
// without a manager.
QString focused() {
  if (managed()) return run("xdotool", {"getactivewindow"});
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t focus = XCB_WINDOW_NONE;
  if (auto* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr))
    focus = r->focus, std::free(r);
  xcb_disconnect(c);
  return QString::number(focus);
}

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

// The window holding the manager selection of the screen: the running manager's, or none.
xcb_window_t managerSelectionOwner() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t owner = XCB_WINDOW_NONE;
  if (auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 5, "WM_S0"), nullptr)) {
    if (auto* r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr))
      owner = r->owner, std::free(r);
    std::free(a);
  }
  xcb_disconnect(c);
  return owner;
}

// The same manager started again in place of the running one (as after an update or a
// settings change); false where it has no such start (fluxbox restarts only itself).
bool replaceManager() {
  const QMap<QString, QStringList> commands = {
      {"openbox", {"openbox", "--replace", "--sm-disable"}},
      {"xfwm4", {"xfwm4", "--replace", "--compositor=on", "--sm-client-disable"}},
      {"icewm", {"icewm", "--replace"}},
      // Its own configuration, or i3 opens its first-start wizard (which the pet climbs).
      {"i3", {"i3", "--replace", "-c", qEnvironmentVariable("KV_I3_CONFIG")}},
      {"mutter", {"mutter", "--x11", "--replace", "--sm-disable"}},
      {"marco", {"marco", "--replace", "--composite", "--sm-disable"}},
      {"kwin", {"kwin_x11", "--replace"}},
  };
  const QStringList command = commands.value(wm());
  if (command.isEmpty()) return false;
  const xcb_window_t before = managerSelectionOwner();
  QProcess manager;
  manager.setProgram(command.front());
  manager.setArguments(command.mid(1));
  // It outlives the test: it must not hold the test's output open.
  manager.setStandardOutputFile(QProcess::nullDevice());
  manager.setStandardErrorFile(QProcess::nullDevice());
  if (!manager.startDetached()) return false;
  return waitFor(
      [&] {
        const xcb_window_t now = managerSelectionOwner();
        return now != XCB_WINDOW_NONE && now != before;
      },
      10000);
}

class WmScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "needs the test X server";
    ASSERT_TRUE(home.isValid());
    // The keyring is the desktop's, shared with the tests before: a token one of them left
    // would start this pet bound, without its bind window.
    bool removed = false;
    kv::KeychainStore().remove([&](const QString&) { removed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed; }, 10000)) << "the keyring did not answer";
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
    if (HasFailure()) picture();
    windows.clear();
    program.kill();
    program.waitForFinished(3000);
  }
  // The whole screen as the test ended, into KV_SHOT_DIR when that is set.
  static void picture() {
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (dir.isEmpty() || !test || !screen) return;
    QDir().mkpath(dir);
    screen->grabWindow(0).save(QStringLiteral("%1/%2-%3.png").arg(dir, wm(), test->name()));
  }
  QRect pet() const { return geometryOf(petId); }
  int floorY() const { return workArea().bottom() + 1 - kPetH; }
  // The right end of the floor's walk range: the box's right edge on the work area's.
  static int maxX() { return workArea().right() + 1 - kBoxX - kBoxW; }
  // The root's child under the mouse, as the server routes clicks: a manager's frame, a
  // window without one, or 0 for the root itself. (xdotool names 0 for a window without a
  // manager's state that some managers leave behind when started again.)
  static QString underMouse() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_window_t child = XCB_WINDOW_NONE;
    if (auto* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr))
      child = r->child, std::free(r);
    xcb_disconnect(c);
    return QString::number(child);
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
  EXPECT_TRUE(waitFor([&] { return focused() == bindId; }, 3000));
  xdo({"windowminimize", bindId});

  ASSERT_TRUE(waitFor([&] { return pet().y() == floorY(); }, 6000)) << "pet y " << pet().y();
  const QRect p = pet();
  EXPECT_LE(p.x(), maxX()) << "beyond the right end";
  EXPECT_GT(p.x(), area.center().x()) << "not at the right end";
  EXPECT_TRUE(waitFor(
      [&] {
        return !xdo({"search", "--onlyvisible", "--name", "Kivomi 桌面宠物"}).isEmpty();
      },
      3000))
      << "the pet went with the bind window";
  EXPECT_NE(focused(), petId) << "the pet took the focus";
  // Task lists show the manager's clients that do not ask to be skipped. (i3 has no task list,
  // its bar shows workspaces; the client list is what one would read there too.)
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
  if (tiling() || !managed()) {
    // A tiling manager fills the screen with the window: no top edge with room above it.
    QTest::qWait(2500);
    EXPECT_EQ(pet().y(), floorY()) << "no free top edge, or none known";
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
  if (!managed()) {
    // Nothing makes a window full screen without a manager, and nothing tells a full-screen
    // program from any other window that fills the screen, as a bare session's windows do:
    // the pet keeps walking its floor.
    w->setGeometry(QGuiApplication::primaryScreen()->geometry());
    QTest::qWait(6000);  // a screen watch's round
    EXPECT_EQ(geometryOf(QString::number(w->winId())),
              QGuiApplication::primaryScreen()->geometry());
    EXPECT_LE(pet().x(), maxX()) << "hid for a window nobody said was full screen";
    EXPECT_EQ(pet().y(), floorY());
    return;
  }
  w->setWindowState(Qt::WindowFullScreen);
  // More than half of the box beyond the right end of the walk range, exactly.
  EXPECT_TRUE(waitFor([&] { return pet().x() == maxX() + kHideShift; }, 8000))
      << "pet x " << pet().x() << ", hidden at " << maxX() + kHideShift;
  w->setWindowState(Qt::WindowNoState);
  w->hide();
  EXPECT_TRUE(waitFor([&] { return pet().x() <= maxX(); }, 8000)) << "pet x " << pet().x();
}

TEST_F(WmScene, AManagerStartedAgainLeavesThePetInPlaceOnTopAndClimbing) {
  if (wm() == QLatin1String("none") || wm() == QLatin1String("fluxbox"))
    GTEST_SKIP() << wm().toStdString() << " is not started again in place";
  xdo({"windowminimize", bindId});
  ASSERT_TRUE(waitFor([&] { return pet().y() == floorY(); }, 6000)) << "pet y " << pet().y();
  ASSERT_TRUE(replaceManager()) << "the new manager did not come up";
  QTest::qWait(1500);
  EXPECT_EQ(pet().y(), floorY()) << "off its floor line";
  EXPECT_LE(pet().x(), maxX()) << "beyond the right end";

  // It still climbs onto a window in front and falls when it goes.
  QWidget* w = open(500, 500, 800, 400);
  if (tiling()) {
    QTest::qWait(2500);
    EXPECT_EQ(pet().y(), floorY()) << "a tiled window has no free top edge";
  } else {
    EXPECT_TRUE(waitFor([&] { return pet().y() + kFeet == w->frameGeometry().top(); }, 5000))
        << "pet y " << pet().y() << " window top " << w->frameGeometry().top();
  }
  w->hide();
  ASSERT_TRUE(waitFor([&] { return pet().y() == floorY(); }, 4000)) << "pet y " << pet().y();

  // A window in front with no room above it to climb stays below the pet.
  const QRect area = workArea();
  open(pet().x() - 100, area.top() + 40, 500, area.height() - 80);
  QTest::qWait(2500);  // the topmost keeper's round
  const QRect p = pet();
  xdo({"mousemove", QString::number(p.x() + 130), QString::number(p.y() + 240)});
  EXPECT_TRUE(waitFor([&] { return underMouse() == petId; }, 3000)) << "covered by a window";
  xdo({"mousemove", QString::number(area.left() + 5), QString::number(area.center().y())});
}

TEST_F(WmScene, AMonitorTakenAwayUnderThePetBringsItOntoTheOneLeft) {
  xdo({"windowminimize", bindId});
  ASSERT_TRUE(waitFor([&] { return pet().y() == floorY(); }, 6000)) << "pet y " << pet().y();
  // The screen as two monitors side by side; the pet at the right end stands on the right one.
  run("xrandr", {"--setmonitor", "*KVL", "960/254x1080/286+0+0", "screen"});
  run("xrandr", {"--setmonitor", "KVR", "960/254x1080/286+960+0", "none"});
  QTest::qWait(1500);
  ASSERT_GE(pet().center().x(), 960);
  run("xrandr", {"--delmonitor", "KVR"});
  EXPECT_TRUE(waitFor(
      [&] {
        const QRect p = pet();
        return p.center().x() < 960 && p.y() == floorY();
      },
      4000))
      << "pet at " << pet().x() << "," << pet().y();
  run("xrandr", {"--delmonitor", "KVL"});
  EXPECT_TRUE(waitFor([&] { return pet().y() == floorY(); }, 3000)) << "pet y " << pet().y();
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
