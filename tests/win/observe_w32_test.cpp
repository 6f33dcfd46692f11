// Desktop observation on Windows: the rules over a scripted desktop, and a smoke run against
// the system's real calls (under Wine, whose compositor queries are not implemented).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "native/observe/win/desktop_w32.h"

namespace kv::observe {
namespace {

// Process id the fake reports as the caller's own; a window with this pid is rejected, as the "own
// process" case and window 3 of the list test show.
constexpr DWORD kOwnPid = 4242;

// One scripted top-level window; the defaults describe a visible, uncloaked 800 x 600 frame at 96
// dpi in another process, which is the accepted "plain" case.
struct FakeWindow {
  bool visible = true, iconic = false;
  DWORD pid = 100;
  std::wstring cls = L"AppWindow";
  std::optional<DWORD> cloaked = 0;  // nothing: the question fails
  // Frame in physical pixels; std::nullopt makes the frame query fail, which rejects the window.
  std::optional<RECT> frame = RECT{100, 100, 900, 700};
  // Per-window dpi; by the cases, logical sizes are physical ones divided by dpi / 96, so 144
  // gives 1.5 and 192 halves them.
  UINT dpi = 96;
  LONG exStyle = 0;
};

// A scripted desktop: windows in z-order (front first) and the processes behind them.
struct FakeDesktop {
  // Windows in z-order, front first; getTopWindow returns the first id and getWindow the next, so
  // this order is the enumeration order.
  std::vector<std::pair<std::uintptr_t, FakeWindow>> z;
  std::map<DWORD, std::wstring> images;  // pid -> full image path; absent: cannot be read
  // Handle getForegroundWindow returns; 0 means there is no foreground window.
  std::uintptr_t foreground = 0;
  // Answer to the notification-state query; std::nullopt makes it fail with E_FAIL.
  std::optional<QUERY_USER_NOTIFICATION_STATE> notification = QUNS_ACCEPTS_NOTIFICATIONS;
  // Tick of the last input; empty makes getLastInputInfo fail.
  std::optional<DWORD> lastInput;
  DWORD tick = 0;
  // Counters the tests read: opened and closed must match so no process handle is left open, and
  // frameQueries shows which windows got as far as the frame question.
  int opened = 0, closed = 0, frameQueries = 0;

  // Linear lookup by id; an unknown handle gives nullptr, which each fake call turns into a
  // failure or a false answer.
  const FakeWindow* at(HWND w) const {
    for (const auto& [id, win] : z)
      if (id == reinterpret_cast<std::uintptr_t>(w)) return &win;
    return nullptr;
  }
  void add(std::uintptr_t id, FakeWindow w = {}) { z.push_back({id, std::move(w)}); }

  // The lambdas capture this and read the fields at call time, so a test may change the
  // foreground, images or windows after building DesktopW32 and the next call sees it; the
  // FakeDesktop must outlive the returned api.
  Win32Api api() {
    Win32Api a;
    a.getForegroundWindow = [this] { return reinterpret_cast<HWND>(foreground); };
    a.getTopWindow = [this](HWND parent) -> HWND {
      // Only enumeration from the desktop's top is expected.
      EXPECT_EQ(parent, nullptr);
      return z.empty() ? nullptr : reinterpret_cast<HWND>(z.front().first);
    };
    a.getWindow = [this](HWND w, UINT cmd) -> HWND {
      EXPECT_EQ(cmd, UINT(GW_HWNDNEXT));
      // Finds w and returns its successor; the last window or an unknown one ends the walk with
      // nullptr.
      for (std::size_t i = 0; i + 1 < z.size(); ++i)
        if (z[i].first == reinterpret_cast<std::uintptr_t>(w))
          return reinterpret_cast<HWND>(z[i + 1].first);
      return nullptr;
    };
    a.getWindowLongW = [this](HWND w, int index) -> LONG {
      EXPECT_EQ(index, GWL_EXSTYLE);
      return at(w) ? at(w)->exStyle : 0;
    };
    a.isWindowVisible = [this](HWND w) -> BOOL { return at(w) && at(w)->visible; };
    a.isIconic = [this](HWND w) -> BOOL { return at(w) && at(w)->iconic; };
    a.getWindowThreadProcessId = [this](HWND w, DWORD* pid) -> DWORD {
      if (!at(w)) return 0;
      *pid = at(w)->pid;
      return 1;
    };
    a.getCurrentProcessId = [] { return kOwnPid; };
    a.getClassNameW = [this](HWND w, wchar_t* buf, int room) -> int {
      if (!at(w)) return 0;
      const std::wstring& c = at(w)->cls;
      // Clamps to room - 1 characters so the terminator always fits, and returns the count without
      // it.
      const int n = std::min<int>(int(c.size()), room - 1);
      std::copy(c.begin(), c.begin() + n, buf);
      buf[n] = 0;
      return n;
    };
    a.dwmGetWindowAttribute = [this](HWND w, DWORD attr, void* out, DWORD size) -> HRESULT {
      const FakeWindow* f = at(w);
      if (!f) return E_HANDLE;
      // Attribute 14 is answered from cloaked with a four-byte value; every other request must be
      // attribute 9, the frame rectangle, and is counted in frameQueries.
      if (attr == 14) {
        EXPECT_EQ(size, 4u);
        if (!f->cloaked) return E_NOTIMPL;
        *static_cast<DWORD*>(out) = *f->cloaked;
        return S_OK;
      }
      EXPECT_EQ(attr, 9u);
      EXPECT_EQ(size, sizeof(RECT));
      ++frameQueries;
      if (!f->frame) return E_FAIL;
      *static_cast<RECT*>(out) = *f->frame;
      return S_OK;
    };
    a.getDpiForWindow = [this](HWND w) -> UINT { return at(w) ? at(w)->dpi : 0; };
    a.openProcess = [this](DWORD access, BOOL, DWORD pid) -> HANDLE {
      EXPECT_EQ(access, DWORD(PROCESS_QUERY_LIMITED_INFORMATION));
      // Only pids listed in images open; the handle is the pid itself so the name query can look
      // the path up.
      if (!images.count(pid)) return nullptr;
      ++opened;
      return reinterpret_cast<HANDLE>(std::uintptr_t(pid));
    };
    a.queryFullProcessImageNameW = [this](HANDLE h, DWORD flags, wchar_t* buf,
                                          DWORD* size) -> BOOL {
      EXPECT_EQ(flags, 0u);
      // The caller must offer a 260-character buffer; a path of that length or longer fails as if
      // it did not fit.
      EXPECT_EQ(*size, 260u);
      // operator[] inserts an empty path for an unknown handle, which the next line turns into
      // failure.
      const std::wstring& path = images[DWORD(reinterpret_cast<std::uintptr_t>(h))];
      if (path.empty() || path.size() >= *size) return FALSE;
      std::copy(path.begin(), path.end(), buf);
      buf[path.size()] = 0;
      *size = DWORD(path.size());
      return TRUE;
    };
    a.closeHandle = [this](HANDLE) -> BOOL {
      ++closed;
      return TRUE;
    };
    a.shQueryUserNotificationState = [this](QUERY_USER_NOTIFICATION_STATE* s) -> HRESULT {
      if (!notification) return E_FAIL;
      *s = *notification;
      return S_OK;
    };
    a.getLastInputInfo = [this](LASTINPUTINFO* info) -> BOOL {
      EXPECT_EQ(info->cbSize, sizeof(LASTINPUTINFO));
      if (!lastInput) return FALSE;
      info->dwTime = *lastInput;
      return TRUE;
    };
    a.getTickCount = [this] { return tick; };
    return a;
  }
};

// Two monitors as x, y, width, height and scale: 1920 x 1080 at scale 1 and, to its right, 2880 x
// 1620 at scale 1.5.
const std::vector<Monitor> kMonitors = {{0, 0, 1920, 1080, 1}, {1920, 0, 2880, 1620, 1.5}};

// Each case puts one window on a fresh desktop. By the size cases the minimum is 160 x 100
// logical: 159 wide or 99 high fails, and 319 physical at 192 dpi is 159.5 logical, too narrow.
// Class names match case-sensitively, since progman passes, and a failed cloak question does not
// reject.
TEST(ObserveW32, OrdinaryWindowTest) {
  const struct {
    const char* what;
    FakeWindow w;
    bool counts;
  } cases[] = {
      {"plain", {}, true},
      {"hidden", {.visible = false}, false},
      {"minimized", {.iconic = true}, false},
      {"own process", {.pid = kOwnPid}, false},
      {"taskbar", {.cls = L"Shell_TrayWnd"}, false},
      {"second taskbar", {.cls = L"Shell_SecondaryTrayWnd"}, false},
      {"desktop", {.cls = L"Progman"}, false},
      {"wallpaper", {.cls = L"WorkerW"}, false},
      {"class in other case", {.cls = L"progman"}, true},
      {"other virtual desktop", {.cloaked = 2}, false},
      {"cloak question fails", {.cloaked = std::nullopt}, true},
      {"no frame", {.frame = std::nullopt}, false},
      {"159 wide", {.frame = RECT{0, 0, 159, 500}}, false},
      {"160 wide", {.frame = RECT{0, 0, 160, 500}}, true},
      {"99 high", {.frame = RECT{0, 0, 500, 99}}, false},
      {"zero size", {.frame = RECT{10, 10, 10, 10}}, false},
      {"at 200 % too narrow", {.frame = RECT{0, 0, 319, 400}, .dpi = 192}, false},
  };
  for (const auto& c : cases) {
    FakeDesktop d;
    d.add(10, c.w);
    DesktopW32 w32(d.api());
    EXPECT_EQ(w32.ordinaryWindow(reinterpret_cast<HWND>(10)).has_value(), c.counts) << c.what;
  }
  FakeDesktop none;
  // A null handle is never an ordinary window.
  EXPECT_FALSE(DesktopW32(none.api()).ordinaryWindow(nullptr));
}

TEST(ObserveW32, FrontWindowRecord) {
  FakeDesktop d;
  // 150 %: 1200 x 600 physical at (300, 150).
  d.add(0x1234, {.pid = 7, .frame = RECT{300, 150, 1500, 750}, .dpi = 144});
  // Spans -2..1918 by 2..1081: every edge is within 2 px of the first monitor's 0..1920 by
  // 0..1080, so it reads as full screen.
  d.add(0x99, {.pid = 8, .frame = RECT{-2, 2, 1918, 1081}, .exStyle = WS_EX_TOOLWINDOW});
  d.add(0x77, {.pid = 9, .frame = RECT{0, 0, 800, 600}});
  // Pids 7 and 8 have readable images that the code takes as video programs, one with non-ASCII
  // characters; pid 9 has none.
  d.images = {{7, LR"(C:\Program Files\DAUM\PotPlayer\PotPlayerMini64.exe)"},
              {8, LR"(D:\Apps\腾讯视频.exe)"}};
  DesktopW32 w32(d.api());

  d.foreground = 0x1234;
  auto f = w32.frontWindow(kMonitors);
  ASSERT_TRUE(f);
  // Logical record: 300 / 1.5 = 200, 150 / 1.5 = 100, 1200 / 1.5 = 800 and 600 / 1.5 = 400;
  // flagged as video and not full screen.
  EXPECT_EQ(*f, (WindowInfo{0x1234, 200, 100, 800, 400, true, false}));
  // Notifications are accepted and the window is not full screen, so nothing is busy.
  EXPECT_FALSE(w32.foregroundBusy(kMonitors));

  d.foreground = 0x99;  // a tool window in front counts; within 2 px of the first monitor
  f = w32.frontWindow(kMonitors);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->video);
  EXPECT_TRUE(f->fullscreen);
  EXPECT_TRUE(w32.foregroundBusy(kMonitors));
  // With no monitors there is nothing to cover, so full screen is false.
  EXPECT_FALSE(w32.frontWindow({})->fullscreen) << "no monitor list";

  d.foreground = 0x77;  // the executable cannot be read: still a window, no video
  f = w32.frontWindow(kMonitors);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->video);

  d.foreground = 0;
  EXPECT_FALSE(w32.frontWindow(kMonitors));
  EXPECT_FALSE(w32.foregroundBusy(kMonitors));
  EXPECT_EQ(d.opened, d.closed) << "every process handle is closed";
}

TEST(ObserveW32, WindowListFrontToBackCappedAndCheap) {
  FakeDesktop d;
  d.add(1, {.cls = L"Shell_TrayWnd"});
  d.add(2, {.exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST});
  d.add(3, {.pid = kOwnPid});
  d.add(4, {.iconic = true});
  for (std::uintptr_t id = 100; id < 130; ++id) d.add(id, {.pid = DWORD(id)});
  for (std::uintptr_t id = 100; id < 130; ++id) d.images[DWORD(id)] = L"C:\\x\\app.exe";
  DesktopW32 w32(d.api());
  // Windows 1 to 4 are each rejected (taskbar class, tool window, own process, minimized), and the
  // 30 ordinary ones from 100 on are cut at 24, front first.
  const auto list = w32.windowList(kMonitors);
  ASSERT_EQ(list.size(), 24u);
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].id, 100 + i);
  EXPECT_EQ(d.opened, 24) << "processes opened only for windows that passed the cheaper checks";
  EXPECT_EQ(d.closed, 24);
  EXPECT_EQ(d.frameQueries, 24) << "the tool window is skipped before any other question";

  FakeDesktop deep;
  // Only 401 and 402 are visible among 500; the result holds only 401, so the walk stops after the
  // 401st window and never reaches 402.
  for (std::uintptr_t id = 1; id <= 500; ++id) deep.add(id, {.visible = id == 401 || id == 402});
  const auto some = DesktopW32(deep.api()).windowList(kMonitors);
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(some[0].id, 401u);

  FakeDesktop empty;
  // An empty desktop gives an empty list.
  EXPECT_TRUE(DesktopW32(empty.api()).windowList(kMonitors).empty());
}

TEST(ObserveW32, NotificationStateDecidesBusyFirst) {
  // The notification state is asked first: three states mean busy whatever the window; the others
  // and a failed query fall back to the front window, here an 800 x 600 frame that is not full
  // screen.
  FakeDesktop d;
  d.add(5, {.frame = RECT{0, 0, 800, 600}});
  d.foreground = 5;
  DesktopW32 w32(d.api());
  const struct {
    std::optional<QUERY_USER_NOTIFICATION_STATE> state;
    bool busy;
  } cases[] = {{QUNS_BUSY, true},
               {QUNS_RUNNING_D3D_FULL_SCREEN, true},
               {QUNS_PRESENTATION_MODE, true},
               {QUNS_ACCEPTS_NOTIFICATIONS, false},
               {QUNS_QUIET_TIME, false},
               {QUNS_NOT_PRESENT, false},
               {std::nullopt, false}};
  for (const auto& c : cases) {
    d.notification = c.state;
    EXPECT_EQ(w32.foregroundBusy(kMonitors), c.busy) << (c.state ? int(*c.state) : -1);
  }
  d.notification = std::nullopt;  // failed query: the front window's full-screen flag
  d.z[0].second.frame = RECT{1920, 0, 4800, 1620};  // the whole 150 % monitor
  d.z[0].second.dpi = 144;
  EXPECT_TRUE(w32.foregroundBusy(kMonitors));
}

TEST(ObserveW32, LockScreenAndIdleTime) {
  FakeDesktop d;
  d.add(9, {.pid = 55});
  d.foreground = 9;
  DesktopW32 w32(d.api());
  EXPECT_FALSE(w32.screenLocked()) << "the process cannot be opened";
  // The lock screen is recognized by the foreground process's executable file name, in any letter
  // case and with or without a directory.
  for (const wchar_t* path :
       {LR"(C:\Windows\SystemApps\Microsoft.LockApp_cw5n1h2txyewy\LockApp.exe)",
        LR"(C:\Windows\SystemApps\LOCKAPP.EXE)", L"lockapp.exe"}) {
    d.images[55] = path;
    EXPECT_TRUE(w32.screenLocked());
  }
  d.images[55] = LR"(C:\Windows\explorer.exe)";
  EXPECT_FALSE(w32.screenLocked());
  // With no foreground window there is nothing to check.
  d.foreground = 0;
  EXPECT_FALSE(w32.screenLocked());
  EXPECT_EQ(d.opened, d.closed);

  EXPECT_EQ(w32.userIdleSeconds(), 0) << "the input query failed";
  d.lastInput = 1000;
  d.tick = 3500;
  // (3500 - 1000) ms = 2.5 s.
  EXPECT_DOUBLE_EQ(w32.userIdleSeconds(), 2.5);
  d.lastInput = 0xFFFFFF00u;  // just before the counter wrapped
  d.tick = 0x100;
  // Unsigned 32-bit subtraction wraps: 0x100 - 0xFFFFFF00 = 0x200 = 512 ms, so 0.512 s rather than
  // a huge value.
  EXPECT_DOUBLE_EQ(w32.userIdleSeconds(), 0.512);
}

// The real system, with only the compositor's frame answered from the window rectangle.
class ObserveW32System : public ::testing::Test {
 protected:
  // Default handling is enough; the windows only need to exist, show and take the foreground.
  static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
  }
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KvObserveTest";
    // SetUp runs before each test; a failing registration when the class already exists is
    // ignored.
    RegisterClassW(&wc);
  }
  void TearDown() override {
    // Destroys every window the test made so none carries into the next.
    for (HWND w : made_) DestroyWindow(w);
  }
  HWND make(int x, int y, int w, int h, DWORD exStyle = 0) {
    HWND hwnd = CreateWindowExW(exStyle, L"KvObserveTest", L"t", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                x, y, w, h, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    made_.push_back(hwnd);
    return hwnd;
  }
  // Dispatches every queued message so creation, z-order and foreground changes settle before the
  // code under test looks.
  static void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  std::vector<HWND> made_;
};

TEST_F(ObserveW32System, RealWindowsEnumerationAndInput) {
  HWND back = make(100, 100, 500, 400);
  HWND tool = make(150, 150, 400, 300, WS_EX_TOOLWINDOW);
  HWND front = make(200, 200, 640, 480);
  ASSERT_TRUE(back && tool && front);
  SetWindowPos(front, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(front);
  pump();

  DesktopW32 real;
  // Our own windows never count, and under Wine the compositor cannot tell frames anyway.
  for (const auto& r : real.windowList(systemMonitors()))
    EXPECT_TRUE(r.id != std::uint64_t(reinterpret_cast<std::uintptr_t>(front)))
        << "own window listed";
  // The front window is one of ours, never ordinary, so there is no front record.
  EXPECT_FALSE(real.frontWindow({}).has_value());
  EXPECT_FALSE(real.screenLocked());
  EXPECT_GE(real.userIdleSeconds(), 0);
  (void)real.foregroundBusy({});
  EXPECT_EQ(real.executableName(GetCurrentProcessId()), "kv_w32_tests.exe");
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0) << "no mouse button is held";

  // Pretend to be another process and answer frames from the window rectangles.
  Win32Api api = Win32Api::system();
  // A pid that is not ours, so the test's own windows pass the own-process check.
  api.getCurrentProcessId = [] { return DWORD(1); };
  // Only the frame attribute is answered, from the window rectangle; the cloak question fails,
  // which does not reject a window.
  api.dwmGetWindowAttribute = [](HWND w, DWORD attr, void* out, DWORD) -> HRESULT {
    if (attr != 9) return E_NOTIMPL;
    return GetWindowRect(w, static_cast<RECT*>(out)) ? S_OK : E_FAIL;
  };
  DesktopW32 mine(api);
  const auto list = mine.windowList({});
  auto pos = [&](HWND w) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].id == std::uint64_t(reinterpret_cast<std::uintptr_t>(w))) return int(i);
    return -1;
  };
  ASSERT_GE(pos(front), 0);
  ASSERT_GE(pos(back), 0);
  EXPECT_LT(pos(front), pos(back)) << "front to back";
  EXPECT_EQ(pos(tool), -1) << "tool windows are left out";
  RECT r{};
  GetWindowRect(front, &r);
  const auto f = mine.ordinaryWindow(front);
  ASSERT_TRUE(f);
  // The record's x is the physical left edge divided by the window's scale.
  EXPECT_EQ(f->x, r.left / scaleForDpi(api.getDpiForWindow(front)));
  EXPECT_EQ(f->exe, "kv_w32_tests.exe");
  // The foreground may be refused here, so these checks run only when it was granted.
  if (GetForegroundWindow() == front) {
    EXPECT_EQ(mine.frontWindow({})->id, f->id);
    EXPECT_FALSE(mine.foregroundBusy({}));
  }

  // A minimized window must drop out of the next list.
  ShowWindow(back, SW_MINIMIZE);
  pump();
  const auto after = mine.windowList({});
  for (const auto& w : after)
    EXPECT_NE(w.id, std::uint64_t(reinterpret_cast<std::uintptr_t>(back))) << "minimized";
}

}  // namespace
}  // namespace kv::observe
