// The host's pet window on a real X server (Xvfb + openbox + xcompmgr): moves, work area,
// all desktops, and click-through checked with xdotool clicks and releases.

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QCursor>
#include <QJsonArray>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "native/host/host.h"
#include "native/windows/desktop_hints.h"
#include "native/windows/pointer.h"
#include "native/windows/window_manager.h"
#include "native/windows/x11/quiet_moves.h"
#include "native/windows/x11/struts.h"
#include "native/windows/x11/xcb_session.h"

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

  // A window like the pet's, shown at (1200, 600).
  static bool showLikeThePet(QWidget& w) {
    w.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    w.setGeometry(1200, 600, 260, 300);
    w.show();
    return QTest::qWaitForWindowExposed(&w);
  }

  // Where the server has the window, once it has it there (within two seconds).
  static bool placedAt(QWidget& w, const QString& where) {
    for (int i = 0; i < 40; ++i) {
      if (run("xdotool", {"getwindowgeometry", QString::number(w.winId())}).contains(where))
        return true;
      QTest::qWait(50);
    }
    return false;
  }

  // The window holding the keyboard focus, asked on a connection of its own.
  static QString inputFocus() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t focus = XCB_WINDOW_NONE;
    if (auto* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr))
      focus = r->focus, std::free(r);
    xcb_disconnect(c);
    return QString::number(focus);
  }

  // The window's input region as the server holds it, asked on a connection of its own.
  static std::vector<QRect> inputRects(QWidget* w) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::vector<QRect> out;
    xcb_shape_get_rectangles_reply_t* r = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, xcb_window_t(w->winId()), XCB_SHAPE_SK_INPUT), nullptr);
    if (r) {
      const xcb_rectangle_t* rect = xcb_shape_get_rectangles_rectangles(r);
      for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r); ++i)
        out.emplace_back(rect[i].x, rect[i].y, rect[i].width, rect[i].height);
    }
    std::free(r);
    xcb_disconnect(c);
    return out;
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
  host.createWindows();
  host.windowManager().setupWindows();
  host.windowManager().startPollers();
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
  ASSERT_TRUE(call(host, cmd::kPetMove, {{"x", 300}, {"y", 200}}).ok);
  QTest::qWait(300);
  const QString wid = QString::number(pet->winId());
  const QString geometry = run("xdotool", {"getwindowgeometry", "--shell", wid});
  EXPECT_TRUE(geometry.contains("X=300") && geometry.contains("Y=200")) << geometry.toStdString();
  const CallResult pos = call(host, cmd::kPetPosition);
  EXPECT_EQ(pos.value.toObject(), (QJsonObject{{"x", 300}, {"y", 200}}));

  // No panel on the test desktop: the work area is the whole display.
  const QStringList display = run("xdotool", {"getdisplaygeometry"}).split(' ');
  ASSERT_EQ(display.size(), 2);
  const WorkArea area = workAreaFrom(call(host, cmd::kPetWorkArea).value.toObject());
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
  host.bridge().listen(event::kPetMouseUp, &listener, [&](const QJsonValue&) { ++mouseUps; });

  // Rectangle (60, 80, 100, 90) of the window at (300, 200): screen x 360..460, y 280..370.
  ASSERT_TRUE(
      call(host, cmd::kPetHitRects, {{"rects", QJsonArray{QJsonArray{60, 80, 100, 90}}}}).ok);
  // The server itself lets the mouse through outside them: edges count, so 101 x 91 pixels.
  const std::vector<QRect> hitRegion{QRect(60, 80, 101, 91)};
  EXPECT_EQ(inputRects(pet), hitRegion);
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
  ASSERT_TRUE(call(host, cmd::kPetDrag, {{"active", true}}).ok);
  xdo({"mousemove", "850", "750"});
  QTest::qWait(150);
  EXPECT_EQ(inputRects(pet), (std::vector<QRect>{QRect(QPoint(0, 0), pet->size())}));
  EXPECT_EQ(mouseUps, 0);
  xdo({"mouseup", "1"});
  QTest::qWait(300);
  EXPECT_EQ(mouseUps, 1);
  EXPECT_FALSE(host.state().dragging);
  QTest::qWait(300);
  EXPECT_EQ(mouseUps, 1);
  EXPECT_EQ(inputRects(pet), hitRegion) << "the rectangles are back";

  // The topmost keeper never takes the focus from the active window.
  const QString belowId = QString::number(below.winId());
  xdo({"windowactivate", "--sync", belowId});
  QTest::qWait(2300);
  EXPECT_EQ(run("xdotool", {"getactivewindow"}), belowId);

  // Asked for, the pet window does take the keyboard focus (the chat reply field needs it).
  // No manager makes it the active window: it has none.
  ASSERT_TRUE(call(host, cmd::kPetFocus).ok);
  QTest::qWait(300);
  EXPECT_EQ(inputFocus(), wid);

  // The visitor window, hidden at set-up, is on every desktop once shown.
  QWidget* visitor = host.window(labels::kVisitor);
  ASSERT_TRUE(call(host, cmd::kVisitorShow, {{"visible", true}}).ok);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(visitor));
  QTest::qWait(200);
  EXPECT_TRUE(run("xprop", {"-id", QString::number(visitor->winId()), "_NET_WM_DESKTOP"})
                  .contains("4294967295"));
  EXPECT_EQ(inputFocus(), wid);  // showing it took no focus

  // Let go (the card closed), it hands the keyboard back to the window that had it before the
  // first ask, however often it was asked meanwhile, and may not take it by itself again.
  ASSERT_TRUE(call(host, cmd::kPetFocus).ok);
  QTest::qWait(100);
  ASSERT_TRUE(call(host, cmd::kPetUnfocus).ok);
  QTest::qWait(300);
  EXPECT_EQ(inputFocus(), belowId);
  EXPECT_TRUE(pet->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  // Someone who took the keyboard elsewhere meanwhile keeps it.
  ASSERT_TRUE(call(host, cmd::kPetFocus).ok);
  QTest::qWait(300);
  ASSERT_EQ(inputFocus(), wid);
  Counter other;
  other.setWindowFlags(Qt::FramelessWindowHint);
  other.setGeometry(1000, 0, 200, 200);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  const QString otherId = QString::number(other.winId());
  xdo({"windowactivate", "--sync", otherId});
  QTest::qWait(200);
  ASSERT_EQ(inputFocus(), otherId);
  ASSERT_TRUE(call(host, cmd::kPetUnfocus).ok);
  QTest::qWait(300);
  EXPECT_EQ(inputFocus(), otherId);
}

// Warps (xdotool mousemove) and XTest moves (mousemove_relative, what remote desktops send)
// alike: every question is answered from the server.
TEST_F(X11Windows, CursorIsWhereTheServerHasItAfterWarpsAndMoves) {
  auto pointer = makeSystemPointer();
  auto at = [&] {
    const auto c = pointer->cursor();
    return c ? QPoint(c->x, c->y) : QPoint(-1, -1);
  };
  xdo({"mousemove", "100", "100"});
  EXPECT_EQ(at(), QPoint(100, 100));
  xdo({"mousemove_relative", "20", "20"});
  EXPECT_EQ(at(), QPoint(120, 120));
  QCursor::setPos(QGuiApplication::primaryScreen(), QPoint(500, 420));
  run("xdotool", {"getmouselocation"});  // a round trip: the warp has happened
  EXPECT_EQ(at(), QPoint(500, 420));
}

namespace {
// Counts property changes seen by a client of its own: the window manager's rewrites of a
// window's state and of the stacking list are what every desktop client hears of.
class PropertyWatch {
 public:
  explicit PropertyWatch(std::initializer_list<xcb_window_t> windows)
      : c_(xcb_connect(nullptr, nullptr)) {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (xcb_window_t w : windows) xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  ~PropertyWatch() { xcb_disconnect(c_); }
  int changes() {
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    int n = 0;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      n += (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
      std::free(e);
    }
    return n;
  }

 private:
  xcb_connection_t* c_;
};

xcb_window_t rootWindow() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return xcb_setup_roots_iterator(xcb_get_setup(x11->connection())).data->root;
}

QStringList stackingTopDown() {
  const QString line = run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
  QStringList ids;
  for (const QString& part : line.section('#', 1).split(',', Qt::SkipEmptyParts))
    ids.prepend(QString::number(part.trimmed().toULong(nullptr, 16)));
  return ids;
}
}  // namespace

// Always on top again every two seconds, but a window already above everything is left
// alone: re-asserting makes the manager rewrite its state and restack for every client.
TEST_F(X11Windows, KeeperRaisesThePetOnlyWhenSomethingCoversIt) {
  QWidget pet;
  pet.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
  pet.setAttribute(Qt::WA_ShowWithoutActivating);
  pet.setGeometry(200, 200, 260, 300);
  pet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pet));
  const QString id = QString::number(pet.winId());
  ASSERT_TRUE(desktop::keepAbove(&pet));
  QTest::qWait(200);
  EXPECT_TRUE(run("xprop", {"-id", id, "_NET_WM_STATE"}).contains("_NET_WM_STATE_ABOVE"));
  EXPECT_EQ(stackingTopDown().value(0), id);

  PropertyWatch watch({xcb_window_t(pet.winId()), rootWindow()});
  watch.changes();
  ASSERT_TRUE(desktop::keepAbove(&pet));
  QTest::qWait(300);
  EXPECT_EQ(watch.changes(), 0) << "already above everything: nothing asked of the manager";

  // Another client's on-top window, shown later, covers the pet; the next pass raises it.
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
  const xcb_window_t cover = xcb_generate_id(other);
  xcb_create_window(other, XCB_COPY_FROM_PARENT, cover, screen->root, 220, 220, 300, 200, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  xcb_map_window(other, cover);
  xcb_flush(other);
  const QString coverId = QString::number(cover);
  // Mapped under the pet, whose layer is above the normal one.
  for (int i = 0; i < 100 && !stackingTopDown().contains(coverId); ++i) QTest::qWait(30);
  EXPECT_EQ(stackingTopDown().value(0), id);
  auto atomOf = [&](const char* name) {
    auto* r = xcb_intern_atom_reply(other, xcb_intern_atom(other, 0, strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  };
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = cover;
  ev.type = atomOf("_NET_WM_STATE");
  ev.data.data32[0] = 1;
  ev.data.data32[1] = atomOf("_NET_WM_STATE_ABOVE");
  xcb_send_event(other, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(other);
  for (int i = 0; i < 100 && stackingTopDown().value(0) != coverId; ++i) QTest::qWait(30);
  ASSERT_EQ(stackingTopDown().value(0), coverId);
  ASSERT_TRUE(desktop::keepAbove(&pet));
  for (int i = 0; i < 100 && stackingTopDown().value(0) != id; ++i) QTest::qWait(30);
  EXPECT_EQ(stackingTopDown().value(0), id);
  xcb_disconnect(other);
}

// The root's children top down, as the server stacks them (a managed window by its frame).
std::vector<xcb_window_t> rootChildrenTopDown() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  std::vector<xcb_window_t> out;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  if (auto* r = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
    const xcb_window_t* kids = xcb_query_tree_children(r);
    out.assign(kids, kids + xcb_query_tree_children_length(r));
    std::reverse(out.begin(), out.end());
    std::free(r);
  }
  xcb_disconnect(c);
  return out;
}

// The transparent windows have no manager to hold them above the others: the keeper raises
// one over a window brought to the front, by the server's own stacking order.
TEST_F(X11Windows, KeeperRaisesAWindowNoManagerStacksOverTheFrontWindow) {
  QWidget pet;
  pet.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                     desktop::transparentWindowFlags());
  pet.setAttribute(Qt::WA_ShowWithoutActivating);
  pet.setGeometry(200, 200, 260, 300);
  pet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pet));
  const auto id = xcb_window_t(pet.winId());
  ASSERT_TRUE(desktop::keepAbove(&pet));

  // Another client's window over it that no manager stacks either (one of the managers that
  // raise their frames over everything does the same), then a window of the manager shown
  // elsewhere: the stacking list changes.
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
  const xcb_window_t cover = xcb_generate_id(other);
  const uint32_t unmanagedWindow = 1;
  xcb_create_window(other, XCB_COPY_FROM_PARENT, cover, screen->root, 150, 150, 500, 400, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                    &unmanagedWindow);
  xcb_map_window(other, cover);
  xcb_flush(other);
  QWidget elsewhere;
  elsewhere.setGeometry(1200, 600, 300, 200);
  elsewhere.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
  QTest::qWait(300);
  const auto above = [&] {
    const std::vector<xcb_window_t> order = rootChildrenTopDown();
    const auto pos = std::find(order.begin(), order.end(), id);
    return pos != order.end() && std::none_of(order.begin(), pos, [&](xcb_window_t w) {
             // The cover's frame, or the cover itself without one.
             QRect r;
             xcb_connection_t* c = xcb_connect(nullptr, nullptr);
             auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
             auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
             if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE)
               r = QRect(g->x, g->y, g->width, g->height);
             std::free(a);
             std::free(g);
             xcb_disconnect(c);
             return r.intersects(QRect(150, 150, 500, 400));
           });
  };
  ASSERT_FALSE(above()) << "the front window covers the pet";
  ASSERT_TRUE(desktop::keepAbove(&pet));
  EXPECT_TRUE(QTest::qWaitFor(above, 2000));
  EXPECT_NE(run("xdotool", {"getactivewindow"}), QString::number(id)) << "took the focus";
  xcb_disconnect(other);
}

// The stacking list changes at every raise anywhere; a watcher of other root properties must
// not take that for news.
TEST_F(X11Windows, RootChangesCountOnlyTheNamedProperties) {
  const x11::Session quiet = x11::quietSession();
  ASSERT_TRUE(x11::watchRoot(quiet));
  const xcb_atom_t mine = x11::atom(quiet, "_KV_TEST_MINE"),
                   other = x11::atom(quiet, "_KV_TEST_OTHER");
  auto changes = [&](xcb_atom_t a) {
    run("xdotool", {"getmouselocation"});  // a round trip of another client: its sets are done
    return x11::rootChanges(quiet, {a}).value_or(0);
  };
  const quint64 before = changes(mine);
  run("xprop", {"-root", "-f", "_KV_TEST_OTHER", "8s", "-set", "_KV_TEST_OTHER", "a"});
  EXPECT_EQ(changes(mine), before);
  EXPECT_GE(changes(other), 1u);
  run("xprop", {"-root", "-f", "_KV_TEST_MINE", "8s", "-set", "_KV_TEST_MINE", "b"});
  EXPECT_EQ(changes(mine), before + 1);
}

// The manager's notice of a place it chose (at start-up: where it first put the window) and
// the echo of our next move can be read in one go. Qt applies a notice only after that, so
// the echo must not be taken for a repeat of a place Qt has not yet left.
TEST_F(X11Windows, AnEchoAfterANoticeQtHasNotAppliedYetStillReachesQt) {
  if (!KV_QUIET_MOVES) GTEST_SKIP() << "this Qt moves windows through Qt alone";
  QWidget w;
  ASSERT_TRUE(showLikeThePet(w));
  desktop::skipMoveEchoes(&w);
  w.move(1500, 700);
  auto notice = [&](int x, int y) {
    xcb_configure_notify_event_t n{};
    n.response_type = XCB_CONFIGURE_NOTIFY | 0x80;
    n.event = n.window = xcb_window_t(w.winId());
    n.x = std::int16_t(x);
    n.y = std::int16_t(y);
    n.width = 260;
    n.height = 300;
    qintptr result = 0;
    // True: dropped before Qt sees it.
    return QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &n,
                                                                   &result);
  };
  EXPECT_TRUE(notice(1500, 700)) << "the echo of a move Qt already holds";
  QTest::qWait(20);
  EXPECT_FALSE(notice(100, 100)) << "the manager put it elsewhere";
  EXPECT_FALSE(notice(1500, 700)) << "read with that notice, before Qt applied it";
  QTest::qWait(20);
  EXPECT_TRUE(notice(1500, 700)) << "the event loop came round: echoes are dropped again";
}

// Qt's own move also rewrites the size hints, which the manager and Qt itself then hear of.
TEST_F(X11Windows, AQuietMovePlacesTheWindowWithoutRewritingItsProperties) {
  if (!KV_QUIET_MOVES) GTEST_SKIP() << "this Qt moves windows through Qt alone";
  QWidget w;
  w.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(desktop::moveQuietly(&w, 900, 500)) << "not shown yet: Qt places it";
  w.setGeometry(1200, 600, 260, 300);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  desktop::skipMoveEchoes(&w);
  const auto id = xcb_window_t(w.winId());
  PropertyWatch watch({id});

  ASSERT_TRUE(desktop::moveQuietly(&w, 900, 500));
  EXPECT_EQ(w.pos(), QPoint(900, 500)) << "Qt knows the new place before the call returns";
  EXPECT_TRUE(placedAt(w, "900,500"));
  QTest::qWait(50);  // the manager's echo has come back
  EXPECT_EQ(w.geometry(), QRect(900, 500, 260, 300)) << "the manager's echo changed nothing";
  EXPECT_EQ(watch.changes(), 0);

  // Shown again, it comes back where it was moved to, not where Qt last placed it.
  w.hide();
  QTest::qWait(50);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_TRUE(placedAt(w, "900,500"));
  EXPECT_EQ(w.pos(), QPoint(900, 500));
  watch.changes();

  w.move(950, 500);
  EXPECT_TRUE(placedAt(w, "950,500"));
  EXPECT_GE(watch.changes(), 1) << "for comparison: Qt's own move";

  EXPECT_FALSE(desktop::moveQuietly(&w, -2000, 500)) << "onto no screen: Qt decides";
  w.hide();
  EXPECT_FALSE(desktop::moveQuietly(&w, 900, 500));
}

// The manager confirms each quiet move to Qt, which knows the place already: while moves
// come Qt's connection does not listen to the window's structure notices, and listens again
// a moment after the last one, or as soon as the window is shown or hidden.
TEST_F(X11Windows, QuietMovesMuteTheWindowsNoticesOnlyWhileTheyCome) {
  if (!KV_QUIET_MOVES) GTEST_SKIP() << "this Qt moves windows through Qt alone";
  QWidget w;
  ASSERT_TRUE(showLikeThePet(w));
  const x11::Session qt = x11::session();
  auto hears = [&] {
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
        qt.conn, xcb_get_window_attributes(qt.conn, xcb_window_t(w.winId())), nullptr);
    const bool on = a && (a->your_event_mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    std::free(a);
    return on;
  };
  ASSERT_TRUE(hears());
  ASSERT_TRUE(desktop::moveQuietly(&w, 900, 500));
  EXPECT_FALSE(hears());
  for (int x = 910; x <= 1000; x += 10) {
    QTest::qWait(100);
    ASSERT_TRUE(desktop::moveQuietly(&w, x, 500));
    EXPECT_FALSE(hears()) << "moves keep coming";
  }
  QTRY_VERIFY_WITH_TIMEOUT(hears(), 1000);

  // The manager moves it elsewhere: Qt hears of it again.
  run("xdotool", {"windowmove", QString::number(w.winId()), "300", "200"});
  QTRY_COMPARE_WITH_TIMEOUT(w.pos(), QPoint(300, 200), 2000);

  // Qt's own move (the shell's, onto another screen) right after quiet ones.
  ASSERT_TRUE(desktop::moveQuietly(&w, 900, 500));
  desktop::hearStructure(&w);
  EXPECT_TRUE(hears());
  w.move(500, 400);
  EXPECT_TRUE(placedAt(w, "500,400"));
  QTRY_COMPARE_WITH_TIMEOUT(w.pos(), QPoint(500, 400), 1000);

  // Hidden or shown while muted, Qt hears of it, and the window still takes the focus.
  ASSERT_TRUE(desktop::moveQuietly(&w, 900, 500));
  w.hide();
  EXPECT_TRUE(hears());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(desktop::moveQuietly(&w, 950, 500));
  w.hide();
  QTest::qWait(50);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.activateWindow();
  QTRY_COMPARE_WITH_TIMEOUT(run("xdotool", {"getactivewindow"}), QString::number(w.winId()), 2000);
}

namespace kv {
namespace {

// Two 1920 x 1080 monitors side by side on a 3840 x 1080 root.
TEST(X11Struts, EachMonitorKeepsOnlyThePanelsOnIt) {
  const PhysRect leftMon{0, 0, 1920, 1080}, rightMon{1920, 0, 1920, 1080};
  const x11::Strut bottomOnLeft = {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1919};
  const x11::Strut topOnRight = {0, 0, 30, 0, 0, 0, 0, 0, 1920, 3839, 0, 0};
  struct Case {
    const char* what;
    PhysRect monitor;
    std::vector<x11::Strut> struts;
    PhysRect work;
  } cases[] = {
      {"no panel", leftMon, {}, leftMon},
      {"a bottom panel on this monitor", leftMon, {bottomOnLeft}, {0, 0, 1920, 1040}},
      {"a bottom panel on the other monitor", rightMon, {bottomOnLeft}, rightMon},
      {"a top panel on the other monitor", leftMon, {topOnRight}, leftMon},
      {"both panels, right monitor", rightMon, {bottomOnLeft, topOnRight}, {1920, 30, 1920, 1050}},
      {"a plain strut spans the whole edge",
       rightMon,
       {x11::fullStrut(0, 0, 0, 40)},
       {1920, 0, 1920, 1040}},
      {"a left dock reaches only the left monitor",
       rightMon,
       {x11::fullStrut(64, 0, 0, 0)},
       rightMon},
      {"a right dock on the right monitor",
       rightMon,
       {x11::fullStrut(0, 50, 0, 0)},
       {1920, 0, 1870, 1080}},
      {"a strut larger than the monitor leaves its bounds",
       leftMon,
       {x11::fullStrut(0, 0, 600, 600)},
       leftMon},
  };
  for (const Case& c : cases) {
    const PhysRect w = x11::workFromStruts(c.monitor, 3840, 1080, c.struts);
    EXPECT_EQ(w.x, c.work.x) << c.what;
    EXPECT_EQ(w.y, c.work.y) << c.what;
    EXPECT_EQ(w.w, c.work.w) << c.what;
    EXPECT_EQ(w.h, c.work.h) << c.what;
  }
}

}  // namespace
}  // namespace kv
