// Desktop observation against a real X server with a real window manager (the test desktop:
// Xvfb + openbox), and against a bare X server without one.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "native/observe/x11/desktop_x11.h"

namespace kv {
namespace {

using observe::WindowInfo;

// observe_window_helper, built next to this test.
QString helperProgram() {
  const QString env = qEnvironmentVariable("KV_WINDOW_HELPER");
  return env.isEmpty() ? QCoreApplication::applicationDirPath() + "/observe_window_helper" : env;
}

// Drives observe_window_helper, a separate X client.
class Helper {
 public:
  explicit Helper(const QString& program = helperProgram(), const QString& display = {}) {
    if (!display.isEmpty()) {
      auto env = QProcessEnvironment::systemEnvironment();
      env.insert("DISPLAY", display);
      p_.setProcessEnvironment(env);
    }
    p_.start(program, {});
    started_ = p_.waitForStarted(5000);
  }
  ~Helper() {
    p_.closeWriteChannel();
    if (!p_.waitForFinished(3000)) p_.kill();
  }
  bool started() const { return started_; }
  QString send(const QString& line) {
    p_.write((line + "\n").toUtf8());
    while (!p_.canReadLine())
      if (!p_.waitForReadyRead(5000)) return {};
    return QString::fromUtf8(p_.readLine()).trimmed();
  }
  xcb_window_t open(int x, int y, int w, int h, const QString& kind = {}) {
    const QString r = send(QString("open %1 %2 %3 %4 %5").arg(x).arg(y).arg(w).arg(h).arg(kind));
    return r.startsWith("ok ") ? r.mid(3).toUInt() : 0;
  }
  void act(const QString& cmd, xcb_window_t w) {
    EXPECT_EQ(send(QString("%1 %2").arg(cmd).arg(w)), "ok");
  }

 private:
  QProcess p_;
  bool started_ = false;
};

xcb_connection_t* qtConnection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

std::optional<WindowInfo> find(const std::vector<WindowInfo>& list, xcb_window_t w) {
  for (const auto& r : list)
    if (r.id == w) return r;
  return std::nullopt;
}

int indexOf(const std::vector<WindowInfo>& list, xcb_window_t w) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == w) return int(i);
  return -1;
}

// The decoration widths the window manager reports for a window: left, right, top, bottom.
std::vector<std::uint32_t> frameExtents(xcb_connection_t* c, xcb_window_t w) {
  const char name[] = "_NET_FRAME_EXTENTS";
  auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, a->atom, XCB_ATOM_CARDINAL, 0, 4),
                                   nullptr);
  free(a);
  std::vector<std::uint32_t> out(4, 0);
  if (r && xcb_get_property_value_length(r) == 16) {
    auto* v = static_cast<std::uint32_t*>(xcb_get_property_value(r));
    out.assign(v, v + 4);
  }
  free(r);
  return out;
}

class ObserveX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = qtConnection();
    if (!c_) GTEST_SKIP() << "needs an X server (run under scripts/with-test-env.sh)";
    obs_ = std::make_unique<X11DesktopObserver>(c_, rootOf(c_), currentMonitors, ::getpid());
    ASSERT_TRUE(helper_.started());
  }
  template <class F>
  bool until(F f) {
    return QTest::qWaitFor(f, 5000);
  }
  xcb_connection_t* c_ = nullptr;
  std::unique_ptr<X11DesktopObserver> obs_;
  Helper helper_;
};

TEST_F(ObserveX11, OrdinaryWindowsFrontToBackWithTheirVisibleFrames) {
  // Opened first, so that the window manager's focus of new windows ends on `front`.
  const xcb_window_t tool = helper_.open(700, 500, 300, 200, "utility");
  const xcb_window_t tiny = helper_.open(50, 50, 120, 80);
  const xcb_window_t back = helper_.open(100, 120, 400, 300);
  const xcb_window_t front = helper_.open(300, 200, 500, 350);
  ASSERT_TRUE(back && front && tool && tiny);
  helper_.act("activate", front);
  ASSERT_TRUE(until([&] {
    auto f = obs_->frontWindow();
    return f && f->id == front;
  }));

  std::vector<WindowInfo> list;
  ASSERT_TRUE(until([&] {
    list = obs_->windowList();
    return indexOf(list, front) >= 0 && indexOf(list, back) >= 0;
  }));
  EXPECT_LT(indexOf(list, front), indexOf(list, back)) << "front to back";
  EXPECT_EQ(indexOf(list, tool), -1) << "tool windows are left out of the list";
  EXPECT_EQ(indexOf(list, tiny), -1) << "smaller than 160 x 100";

  // A manager that keeps no stacking list: its clients in the order of their frames.
  {
    const char name[] = "_NET_CLIENT_LIST_STACKING";
    auto* a = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
    xcb_delete_property(c_, rootOf(c_), a->atom);
    free(a);
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    const std::vector<WindowInfo> unlisted = obs_->windowList();
    EXPECT_GE(indexOf(unlisted, back), 0);
    EXPECT_LT(indexOf(unlisted, front), indexOf(unlisted, back)) << "front to back";
  }

  const auto ext = frameExtents(c_, front);
  const WindowInfo f = *find(list, front);
  EXPECT_EQ(f.x, 300);
  EXPECT_EQ(f.y, 200);
  EXPECT_EQ(f.width, 500 + ext[0] + ext[1]);
  EXPECT_EQ(f.height, 350 + ext[2] + ext[3]);
  EXPECT_FALSE(f.fullscreen);
  EXPECT_FALSE(f.video);
  EXPECT_TRUE(until([&] { return obs_->frontWindow() == f; }));
  EXPECT_FALSE(obs_->foregroundBusy());

  // A manager that does not say how wide its decorations are: its frame window tells.
  const char extentsName[] = "_NET_FRAME_EXTENTS";
  auto* extents = xcb_intern_atom_reply(
      c_, xcb_intern_atom(c_, 0, sizeof extentsName - 1, extentsName), nullptr);
  xcb_delete_property(c_, front, extents->atom);
  free(extents);
  free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  EXPECT_EQ(obs_->frontWindow(), f);

  // A tool window in front still counts as the front window.
  helper_.act("activate", tool);
  EXPECT_TRUE(until([&] {
    auto t = obs_->frontWindow();
    return t && t->id == tool;
  }));

  // The program's own windows never count, even in front and on top.
  QWidget own;
  own.setGeometry(600, 300, 400, 300);
  own.show();
  own.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
  EXPECT_TRUE(until([&] { return !obs_->frontWindow().has_value(); }));
  for (const auto& r : obs_->windowList()) EXPECT_NE(r.id, own.winId());
}

TEST_F(ObserveX11, FullScreenMakesTheForegroundBusyAndMinimizedWindowsDisappear) {
  const xcb_window_t other = helper_.open(40, 60, 600, 400);
  const xcb_window_t w = helper_.open(200, 150, 640, 480);
  helper_.act("activate", w);
  ASSERT_TRUE(until([&] { return obs_->frontWindow() && obs_->frontWindow()->id == w; }));
  helper_.act("fullscreen", w);
  ASSERT_TRUE(until([&] { return obs_->foregroundBusy(); }));
  // The state is announced before the window manager has finished resizing the frame.
  until([&] {
    const auto f = obs_->frontWindow();
    return f && f->width == 1920 && f->height == 1080;
  });
  const auto f = obs_->frontWindow();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->fullscreen);
  EXPECT_EQ(f->x, 0);
  EXPECT_EQ(f->y, 0);
  EXPECT_EQ(f->width, 1920);
  EXPECT_EQ(f->height, 1080);
  EXPECT_TRUE(find(obs_->windowList(), w)->fullscreen);

  helper_.act("minimize", other);
  EXPECT_TRUE(until([&] { return !find(obs_->windowList(), other); }));
  helper_.act("close", w);
  EXPECT_TRUE(until([&] { return !obs_->foregroundBusy() && !find(obs_->windowList(), w); }));
}

TEST_F(ObserveX11, WindowsThatVanishOrNeverExistedAreLeftOut) {
  const xcb_window_t keep = helper_.open(100, 100, 300, 300);
  const xcb_window_t gone = helper_.open(150, 150, 300, 300);
  ASSERT_TRUE(until([&] { return find(obs_->windowList(), gone).has_value(); }));
  helper_.act("close", gone);
  // Asked about a window list read before the window went away.
  const auto list = obs_->examine({gone, 0x7ffffff0u, XCB_WINDOW_NONE, keep});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, keep);
  // A window at a negative position (part of it left of and above the screen).
  const xcb_window_t left = helper_.open(-250, -40, 500, 300);
  helper_.act("activate", left);
  std::optional<WindowInfo> f;
  ASSERT_TRUE(until([&] {
    f = obs_->frontWindow();
    return f && f->id == left;
  }));
  EXPECT_LT(f->x, 0);
}

TEST_F(ObserveX11, MonitorsAreReadAfreshAtEveryQuestion) {
  std::vector<observe::Monitor> monitors;  // changed between questions, as by a hot-plug
  X11DesktopObserver obs(
      c_, rootOf(c_), [&] { return monitors; }, ::getpid());
  const xcb_window_t w = helper_.open(400, 300, 600, 400);
  helper_.act("activate", w);
  std::optional<WindowInfo> f;
  auto front = [&] {
    EXPECT_TRUE(until([&] {
      f = obs.frontWindow();
      return f && f->id == w;
    }));
    return f.value_or(WindowInfo{});
  };
  const WindowInfo plain = front();  // no monitor list: scale 1, never full-screen
  EXPECT_FALSE(plain.fullscreen);

  // A monitor left of the primary, and one exactly under the window.
  monitors = {{-1920, 0, 1920, 1080, 1}, {plain.x, plain.y, plain.width, plain.height, 1}};
  EXPECT_TRUE(front().fullscreen);
  // One 200 % monitor: the same physical frame in half as many logical pixels.
  monitors = {{0, 0, 3840, 2160, 2}};
  const WindowInfo scaled = front();
  EXPECT_EQ(scaled.x, plain.x / 2);
  EXPECT_EQ(scaled.width, plain.width / 2);
  EXPECT_EQ(scaled.height, plain.height / 2);
  EXPECT_FALSE(scaled.fullscreen);
  monitors.clear();
  EXPECT_EQ(front(), plain);
}

// A private X server without any window manager.
class BareServer {
 public:
  BareServer() {
    xvfb_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
    if (!xvfb_.waitForStarted(5000)) return;
    while (!xvfb_.canReadLine())
      if (!xvfb_.waitForReadyRead(10000)) return;
    display_ = ":" + QString::fromUtf8(xvfb_.readLine()).trimmed();
    c_ = xcb_connect(display_.toUtf8().constData(), nullptr);
  }
  ~BareServer() {
    if (c_) xcb_disconnect(c_);
    xvfb_.terminate();
    xvfb_.waitForFinished(3000);
  }
  bool ok() const { return c_ && !xcb_connection_has_error(c_); }
  QString display() const { return display_; }
  xcb_connection_t* connection() const { return c_; }

 private:
  QProcess xvfb_;
  QString display_;
  xcb_connection_t* c_ = nullptr;
};

void setWindowProperty(xcb_connection_t* c, xcb_window_t on, const char* name, xcb_window_t value) {
  auto* a =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(strlen(name)), name), nullptr);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, on, a->atom, XCB_ATOM_WINDOW, 32, 1, &value);
  free(a);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

TEST(ObserveBareX11, WithoutAWindowManagerTheAnswersFallBack) {
  BareServer server;
  if (!server.ok()) GTEST_SKIP() << "Xvfb could not be started";
  Helper helper(helperProgram(), server.display());
  const xcb_window_t w = helper.open(10, 10, 800, 600);
  ASSERT_NE(w, 0u);
  xcb_connection_t* c = server.connection();
  const std::vector<observe::Monitor> monitors = {{0, 0, 1280, 800, 1}};
  X11DesktopObserver obs(
      c, rootOf(c), [&] { return monitors; }, ::getpid());
  EXPECT_FALSE(obs.frontWindow());
  EXPECT_TRUE(obs.windowList().empty());
  EXPECT_FALSE(obs.foregroundBusy());
  EXPECT_FALSE(obs.screenLocked());
  EXPECT_GE(obs.userIdleSeconds(), 0);

  // Properties left behind by a window manager that is gone.
  setWindowProperty(c, rootOf(c), "_NET_SUPPORTING_WM_CHECK", 0x5ffff0);
  setWindowProperty(c, rootOf(c), "_NET_ACTIVE_WINDOW", w);
  setWindowProperty(c, rootOf(c), "_NET_CLIENT_LIST_STACKING", w);
  EXPECT_FALSE(obs.frontWindow());
  EXPECT_TRUE(obs.windowList().empty());

  // A manager that holds the manager selection, its check property gone: mutter started
  // again with --replace, whose predecessor deletes the property on its way out.
  const char selection[] = "WM_S0";
  auto* a =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof selection - 1, selection), nullptr);
  const xcb_window_t owner = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, rootOf(c), -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_set_selection_owner(c, owner, a->atom, XCB_CURRENT_TIME);
  free(a);
  const char check[] = "_NET_SUPPORTING_WM_CHECK";
  auto* ca = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof check - 1, check), nullptr);
  xcb_delete_property(c, rootOf(c), ca->atom);
  free(ca);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  const auto front = obs.frontWindow();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->id, w);
  EXPECT_EQ(indexOf(obs.windowList(), w), 0);
}

TEST(ObserveBareX11, AScreenLockerInFrontLocksTheScreen) {
  BareServer server;
  if (!server.ok()) GTEST_SKIP() << "Xvfb could not be started";
  // A copy of the helper under a screen locker's name stands in for the locker.
  QTemporaryDir dir;
  const QString locker = dir.filePath("xsecurelock");
  ASSERT_TRUE(QFile::copy(helperProgram(), locker));
  QFile::setPermissions(locker, QFile::ExeOwner | QFile::ReadOwner);
  xcb_connection_t* c = server.connection();
  X11DesktopObserver obs(c, rootOf(c), {}, ::getpid());

  Helper plain(helperProgram(), server.display());
  const xcb_window_t cover = plain.send("cover").mid(3).toUInt();
  ASSERT_NE(cover, 0u);
  EXPECT_FALSE(obs.screenLocked()) << "a full-screen window of an ordinary program";

  Helper lock(locker, server.display());
  const xcb_window_t lockWindow = lock.send("cover").mid(3).toUInt();
  ASSERT_NE(lockWindow, 0u);
  EXPECT_TRUE(obs.screenLocked());
  // Windows a window manager or compositor keeps above everything, off the screen: more of
  // them than are asked about at once.
  std::vector<xcb_window_t> offScreen;
  for (int i = 0; i < 9; ++i) offScreen.push_back(plain.open(-1000, -1000 - i, 5, 5));
  ASSERT_NE(offScreen.back(), 0u);
  EXPECT_TRUE(obs.screenLocked()) << "windows outside the screen hide no locker";
  for (const xcb_window_t w : offScreen) plain.act("close", w);
  plain.act("activate", cover);  // no window manager: nothing changes the stacking
  EXPECT_TRUE(obs.screenLocked()) << "the same window in front, looked at before";
  lock.act("close", lockWindow);
  EXPECT_FALSE(obs.screenLocked()) << "unlocked: the ordinary window is in front again";
}

TEST_F(ObserveX11, IdleTimeGrowsAndInputResetsIt) {
  QProcess::execute("xdotool", {"mousemove", "10", "10"});
  const double a = obs_->userIdleSeconds();
  QTest::qWait(400);
  const double b = obs_->userIdleSeconds();
  EXPECT_GE(b, a + 0.3);
  QProcess::execute("xdotool", {"mousemove", "300", "300"});
  EXPECT_LT(obs_->userIdleSeconds(), b);
}

TEST(ObserveBareX11, ALockReportedByTheScreenSaverLeavesNoReplyQueued) {
  BareServer server;
  if (!server.ok()) GTEST_SKIP() << "Xvfb could not be started";
  xcb_connection_t* c = server.connection();
  auto intern = [c](const char* name) {
    auto* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r->atom;
    free(r);
    return a;
  };
  const std::uint32_t lock = intern("LOCK");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, rootOf(c), intern("_SCREENSAVER_STATUS"),
                      XCB_ATOM_INTEGER, 32, 1, &lock);
  X11DesktopObserver obs(c, rootOf(c), {}, ::getpid());

  ASSERT_TRUE(obs.screenLocked());
  // Replies come in order: once this one is in, every earlier one has arrived as well.
  const xcb_get_input_focus_cookie_t marker = xcb_get_input_focus(c);
  free(xcb_get_input_focus_reply(c, marker, nullptr));
  for (unsigned back = 1; back <= 2; ++back) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    xcb_poll_for_reply(c, marker.sequence - back, &reply, &error);
    EXPECT_EQ(reply, nullptr) << "reply of request " << back << " before the marker left queued";
    free(reply);
    free(error);
  }
}

// While the count of root property changes stands, the front window comes from the root's
// last answers; a new count, or kRootReuses calls, asks the root again.
TEST_F(ObserveX11, FrontWindowReusesTheRootsAnswersWhileTheRootIsUnchanged) {
  const xcb_window_t a = helper_.open(100, 100, 400, 300);
  const xcb_window_t b = helper_.open(600, 200, 400, 300);
  ASSERT_TRUE(a && b);
  std::uint64_t changes = 1;
  X11DesktopObserver cached(c_, rootOf(c_), currentMonitors, ::getpid());
  cached.reuseRootWhile([&] { return changes; });
  auto frontOf = [](X11DesktopObserver& o) {
    auto f = o.frontWindow();
    return f ? f->id : 0;
  };

  // The manager may take a moment to settle on the window it activates.
  auto settled = [&](xcb_window_t w) {
    int seen = 0;
    return until([&] {
      seen = frontOf(*obs_) == w ? seen + 1 : 0;
      QTest::qWait(30);
      return seen >= 3;
    });
  };
  helper_.act("activate", a);
  ASSERT_TRUE(settled(a));
  ++changes;
  EXPECT_EQ(frontOf(cached), a);

  helper_.act("activate", b);
  ASSERT_TRUE(settled(b));
  EXPECT_EQ(frontOf(cached), a) << "the count stood";
  ++changes;
  EXPECT_EQ(frontOf(cached), b) << "the count moved";

  helper_.act("activate", a);
  ASSERT_TRUE(settled(a));
  std::uint64_t seen = 0;
  for (int i = 0; i < X11DesktopObserver::kRootReuses && seen != a; ++i) seen = frontOf(cached);
  EXPECT_EQ(seen, a) << "asked afresh after a dozen calls all the same";
}

}  // namespace
}  // namespace kv
