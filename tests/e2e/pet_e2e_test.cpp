// The real program on a real X server: the pet climbs onto a raised window, follows it, falls
// off, is dragged and thrown with the mouse, and stays on a window it was dropped on.
// Geometry is read from the X server with xdotool; the screen is 1920 x 1080 without panels,
// so the floor line is y 780 for the 260 x 300 pet window.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "tests/e2e/e2e_desktop.h"

using kv::e2e::underMouse;
using kv::e2e::waitFor;

namespace {

constexpr int kFloorY = 1080 - 300;

QString run(const QStringList& args) { return kv::e2e::xdo(args); }

struct Pos {
  int x = -99999, y = -99999;
};

class PetE2E : public ::testing::Test {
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
               run({"search", "--onlyvisible", "--name", "Kivomi 桌面宠物"}).split('\n')) {
            if (id.isEmpty()) continue;
            const QString g = run({"getwindowgeometry", "--shell", id});
            if (g.contains("WIDTH=260") && g.contains("HEIGHT=300")) petId = id;
          }
          return !petId.isEmpty();
        },
        8000))
        << "no pet window";
    // The bind window opens 1.2 s after a first start and the pet may climb onto it: put it
    // away and start from the floor, so the scenes below begin the same way every time.
    QString bindId;
    waitFor(
        [&] {
          bindId = run({"search", "--onlyvisible", "--name", "绑定桌面宠物"}).section('\n', 0, 0);
          return !bindId.isEmpty();
        },
        4000);
    if (!bindId.isEmpty()) run({"windowminimize", bindId});
    // Some managers minimize a program's other windows with it, or hand the focus on to them.
    ASSERT_TRUE(waitFor([&] { return pet().y == kFloorY; }, 6000)) << "pet y " << pet().y;
    EXPECT_TRUE(waitFor(
        [&] {
          return !run({"search", "--onlyvisible", "--name", "Kivomi 桌面宠物"}).isEmpty();
        },
        3000))
        << "the pet went with the bind window";
    EXPECT_NE(run({"getactivewindow"}), petId) << "the pet took the focus";
    QTest::qWait(1200);  // any landing reaction is over
    // What X names under the mouse where the pet takes it: the window manager's frame.
    run({"mousemove", "5", "5"});
    const QString root = underMouse();
    const Pos p = pet();
    run({"mousemove", QString::number(p.x + 130), QString::number(p.y + 240)});
    ASSERT_TRUE(waitFor([&] { return underMouse() != root; }, 3000))
        << "the pet never took the mouse";
    petFrame = underMouse();
    run({"mousemove", "5", "5"});
  }
  void TearDown() override {
    windows.clear();
    program.kill();
    program.waitForFinished(3000);
  }

  Pos pet() {
    Pos p;
    for (const QString& line : run({"getwindowgeometry", "--shell", petId}).split('\n')) {
      if (line.startsWith("X=")) p.x = line.mid(2).toInt();
      if (line.startsWith("Y=")) p.y = line.mid(2).toInt();
    }
    return p;
  }
  // An ordinary window of this process, raised to the front.
  QWidget* open(int x, int y, int w, int h) {
    auto win = std::make_unique<QWidget>();
    win->setWindowTitle(QStringLiteral("e2e window"));
    win->setGeometry(x, y, w, h);
    win->show();
    win->raise();
    win->activateWindow();
    QWidget* raw = win.get();
    windows.push_back(std::move(win));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(raw));
    QTest::qWait(200);
    return raw;
  }
  static int frameTop(QWidget* w) { return w->frameGeometry().top(); }
  // Presses the pet at its middle and carries it through the given screen points.
  void drag(std::initializer_list<QPoint> path) {
    const Pos p = pet();
    run({"mousemove", QString::number(p.x + 130), QString::number(p.y + 240)});
    // The click-through poller lets the mouse in over the pet (later on a busy machine).
    EXPECT_TRUE(waitFor([&] { return underMouse() == petFrame; }, 3000));
    run({"mousedown", "1"});
    QTest::qWait(100);
    for (const QPoint& to : path) {
      run({"mousemove", QString::number(to.x()), QString::number(to.y())});
      QTest::qWait(30);
    }
  }

  QTemporaryDir home;
  QProcess program;
  QString petId, petFrame;
  std::vector<std::unique_ptr<QWidget>> windows;
};

TEST_F(PetE2E, ClimbsARaisedWindowFollowsItAndFallsOff) {
  const Pos start = pet();
  EXPECT_EQ(start.y, kFloorY);
  // Timed from the window's opening: open() itself waits a while once it is shown.
  QElapsedTimer t;
  t.start();
  QWidget* w = open(500, 500, 800, 400);
  const int top = frameTop(w);
  ASSERT_TRUE(waitFor([&] { return pet().y + 296 == top; }, 4000)) << "pet y " << pet().y;
  EXPECT_GE(t.elapsed(), 500);  // it waited for the window to stay in front
  EXPECT_LE(t.elapsed(), 2500);
  QTest::qWait(1000);  // the landing reaction
  const Pos on = pet();

  w->move(w->x() + 40, w->y());
  ASSERT_TRUE(waitFor([&] { return pet().x == on.x + 40; }, 2000)) << "pet x " << pet().x;
  EXPECT_EQ(pet().y + 296, frameTop(w));

  w->move(w->x() + 100, w->y());
  EXPECT_TRUE(waitFor([&] { return pet().y == kFloorY; }, 3000)) << "pet y " << pet().y;

  // Up again on the same window, then the window closes: down it comes.
  ASSERT_TRUE(waitFor([&] { return pet().y + 296 == frameTop(w); }, 4000));
  w->hide();
  EXPECT_TRUE(waitFor([&] { return pet().y == kFloorY; }, 3000)) << "pet y " << pet().y;
}

TEST_F(PetE2E, ThrownInMidAirItLandsOnTheFloorLine) {
  const Pos start = pet();
  drag({{start.x + 120, start.y + 200},
        {start.x + 80, start.y - 100},
        {start.x + 40, start.y - 300},
        {start.x + 20, start.y - 320}});
  const Pos held = pet();
  EXPECT_LT(held.y, kFloorY - 250);
  run({"mouseup", "1"});
  // It touches the floor, bounces, and comes to rest there.
  EXPECT_TRUE(waitFor(
      [&] {
        if (pet().y != kFloorY) return false;
        QTest::qWait(700);
        return pet().y == kFloorY;
      },
      6000))
      << "pet y " << pet().y;
  EXPECT_NE(pet().x, start.x);  // thrown to the left
}

TEST_F(PetE2E, DroppedJustAboveAWindowEdgeItStaysOnThatWindow) {
  QWidget* w = open(300, 600, 900, 300);
  const int top = frameTop(w);
  // Bring the pet down first if it already climbed this window.
  QTest::qWait(300);
  const Pos start = pet();
  // Feet 20 px above the edge: pointer y = window y + 240 with window y = top - 296 - 20.
  const int px = 700 + 130, py = top - 296 - 20 + 240;
  drag({{start.x + 120, start.y + 200}, {px + 30, py - 60}, {px, py}});
  run({"mouseup", "1"});
  ASSERT_TRUE(waitFor([&] { return pet().y + 296 == top; }, 3000)) << "pet y " << pet().y;
  // Another window to the front: a placed pet keeps its window.
  open(1300, 200, 500, 300);
  QTest::qWait(2000);
  EXPECT_EQ(pet().y + 296, top);
}

}  // namespace
