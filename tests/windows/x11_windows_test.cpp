// The host's pet window on a real X server (Xvfb + openbox + xcompmgr): moves, work area,
// all desktops, and click-through checked with xdotool clicks and releases.

#include <gtest/gtest.h>

#include <QCursor>
#include <QJsonArray>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "native/host/host.h"
#include "native/windows/pointer.h"
#include "native/windows/window_manager.h"

using namespace kv;

namespace {

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(5000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
void xdo(const QStringList& args) { run("xdotool", args); }

// A plain window that counts the presses it receives.
class Counter final : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class PressCounter final : public QObject {
 public:
  int presses = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress) ++presses;
    return false;
  }
};

class X11Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X11 test desktop";
  }

  CallResult call(Host& host, const QString& command, const QJsonObject& args = {}) {
    std::optional<CallResult> got;
    host.bridge().call(command, args, [&](const CallResult& r) { got = r; });
    for (int i = 0; i < 100 && !got; ++i) QTest::qWait(5);
    EXPECT_TRUE(got.has_value()) << command.toStdString();
    return got.value_or(CallResult{});
  }
};

}  // namespace

TEST_F(X11Windows, PetWindowMovesClicksThroughOutsideItsRectanglesAndEndsMissedDrags) {
  QtLoop loop;
  Host host(loop);
  ASSERT_TRUE(host.createWindowsAndCommands().isEmpty());
  setupTransparentWindows(host.context());
  startWindowPollers(host.context());
  QWidget* pet = host.window(labels::kPet);
  ASSERT_TRUE(pet);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pet));

  Counter below;
  below.setWindowFlags(Qt::FramelessWindowHint);
  below.setGeometry(0, 0, 900, 800);
  below.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
  QTest::qWait(200);

  // Moves land where asked, in X's own view of the window.
  ASSERT_TRUE(call(host, "pet_move", {{"x", 300}, {"y", 200}}).ok);
  QTest::qWait(300);
  const QString wid = QString::number(pet->winId());
  const QString geometry = run("xdotool", {"getwindowgeometry", "--shell", wid});
  EXPECT_TRUE(geometry.contains("X=300") && geometry.contains("Y=200")) << geometry.toStdString();
  const CallResult pos = call(host, "pet_position");
  EXPECT_EQ(pos.value.toObject(), (QJsonObject{{"x", 300}, {"y", 200}}));

  // No panel on the test desktop: the work area is the whole display.
  const QStringList display = run("xdotool", {"getdisplaygeometry"}).split(' ');
  ASSERT_EQ(display.size(), 2);
  const WorkArea area = workAreaFrom(call(host, "pet_work_area").value.toObject());
  EXPECT_EQ(area.x, 0);
  EXPECT_EQ(area.y, 0);
  EXPECT_EQ(area.width, display[0].toDouble());
  EXPECT_EQ(area.height, display[1].toDouble());
  EXPECT_EQ(area.scale, 1);
  EXPECT_EQ(area.monitor, QGuiApplication::primaryScreen()->name());

  EXPECT_TRUE(run("xprop", {"-id", wid, "_NET_WM_DESKTOP"}).contains("4294967295"));

  PressCounter onPet;
  pet->installEventFilter(&onPet);
  int mouseUps = 0;
  QObject listener;
  host.bridge().listen("pet-mouse-up", &listener, [&](const QJsonValue&) { ++mouseUps; });

  // Rectangle (60, 80, 100, 90) of the window at (300, 200): screen x 360..460, y 280..370.
  ASSERT_TRUE(call(host, "pet_hit_rects", {{"rects", QJsonArray{QJsonArray{60, 80, 100, 90}}}}).ok);
  xdo({"mousemove", "330", "325"});
  QTest::qWait(150);
  xdo({"click", "1"});
  QTest::qWait(200);
  EXPECT_EQ(below.presses, 1);
  EXPECT_EQ(onPet.presses, 0);

  xdo({"mousemove", "410", "325"});
  QTest::qWait(150);
  xdo({"click", "1"});
  QTest::qWait(200);
  EXPECT_EQ(onPet.presses, 1);
  EXPECT_EQ(below.presses, 1);

  // A drag whose release the page never handles: the poller ends it once.
  xdo({"mousedown", "1"});
  ASSERT_TRUE(call(host, "pet_drag", {{"active", true}}).ok);
  xdo({"mousemove", "850", "750"});
  QTest::qWait(150);
  EXPECT_FALSE(pet->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
  EXPECT_EQ(mouseUps, 0);
  xdo({"mouseup", "1"});
  QTest::qWait(300);
  EXPECT_EQ(mouseUps, 1);
  EXPECT_FALSE(host.state().dragging);
  QTest::qWait(300);
  EXPECT_EQ(mouseUps, 1);
  EXPECT_TRUE(pet->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));

  // The topmost keeper never takes the focus from the active window.
  const QString belowId = QString::number(below.winId());
  xdo({"windowactivate", "--sync", belowId});
  QTest::qWait(2300);
  EXPECT_EQ(run("xdotool", {"getactivewindow"}), belowId);

  // Asked for, the pet window does take the focus (the chat reply field needs it).
  ASSERT_TRUE(call(host, "pet_focus").ok);
  QTest::qWait(300);
  EXPECT_EQ(run("xdotool", {"getactivewindow"}), wid);

  // The visitor window, hidden at set-up, is on every desktop once shown.
  QWidget* visitor = host.window(labels::kVisitor);
  ASSERT_TRUE(call(host, "visitor_show", {{"visible", true}}).ok);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(visitor));
  QTest::qWait(200);
  EXPECT_TRUE(run("xprop", {"-id", QString::number(visitor->winId()), "_NET_WM_DESKTOP"})
                  .contains("4294967295"));
  EXPECT_EQ(run("xdotool", {"getactivewindow"}), wid);  // showing it took no focus
}

// Warps (xdotool mousemove) send no motion report, XTest moves (mousemove_relative) do. The
// pointer asks every pass until a report came with a move; then only after reports, or
// every few passes, which finds a warp and withdraws the trust.
TEST_F(X11Windows, CursorTrustsMotionReportsOnlyOnceTheyCameWithAMove) {
  auto pointer = makeSystemPointer();
  auto at = [&] {
    const auto c = pointer->cursor();
    return c ? QPoint(c->x, c->y) : QPoint(-1, -1);
  };
  xdo({"mousemove", "100", "100"});
  at();
  EXPECT_EQ(at(), QPoint(100, 100));
  xdo({"mousemove", "340", "260"});
  EXPECT_EQ(at(), QPoint(340, 260)) << "no report yet: every pass asks";

  xdo({"mousemove_relative", "20", "20"});
  EXPECT_EQ(at(), QPoint(360, 280));
  QCursor::setPos(QGuiApplication::primaryScreen(), QPoint(500, 420));
  run("xdotool", {"getmouselocation"});  // a round trip: the warp has happened
  EXPECT_EQ(at(), QPoint(360, 280)) << "trusted: no report, no question";
  int passes = 1;
  while (passes < 20 && at() != QPoint(500, 420)) ++passes;
  EXPECT_LE(passes, 8) << "a check every few passes finds the warp";

  xdo({"mousemove", "120", "130"});
  EXPECT_EQ(at(), QPoint(120, 130)) << "trust withdrawn: every pass asks again";
}
