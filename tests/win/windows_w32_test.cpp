// The transparent windows' Win32 calls against the system (Wine here): the pointer, topmost
// without activation, handing the foreground back, and the full-screen test that keeps the
// pets out of a game's way.
#include <gtest/gtest.h>
#include <windows.h>

#include "native/windows/pointer.h"
#include "native/windows/win/monitors_w32.h"
#include "native/windows/win/topmost_w32.h"

namespace {

// Creates a hidden popup window of a test class; the class is registered once, by the static's
// initializer on the first call.
HWND makeWindow(int x, int y, int w, int h, DWORD exStyle = 0) {
  static const wchar_t* cls = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KvWindowsTest";
    RegisterClassW(&wc);
    return L"KvWindowsTest";
  }();
  // Without WS_VISIBLE the window stays hidden until the test shows it.
  return CreateWindowExW(exStyle, cls, L"", WS_POPUP, x, y, w, h, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Dispatches queued messages so show and foreground changes settle.
void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

}  // namespace

TEST(WindowsW32, PointerReadsTheCursorAndAnUnpressedButton) {
  auto pointer = kv::makeSystemPointer();
  // Skipped where the cursor cannot be moved; otherwise the position read back must be exactly
  // where it was put.
  if (!SetCursorPos(123, 45)) GTEST_SKIP() << "no cursor to move";
  const auto at = pointer->cursor();
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->x, 123);
  EXPECT_EQ(at->y, 45);
  // The left button reads as a known false, not as unreadable.
  EXPECT_EQ(pointer->leftButtonDown(), std::optional<bool>(false));
}

TEST(WindowsW32, KeepTopmostRaisesWithoutTakingTheForeground) {
  // A tool window that does not take activation, shown with SW_SHOWNOACTIVATE so the other window
  // keeps the foreground.
  HWND pet = makeWindow(10, 10, 260, 300, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  HWND other = makeWindow(300, 300, 400, 300);
  ASSERT_TRUE(pet && other);
  ShowWindow(pet, SW_SHOWNOACTIVATE);
  ShowWindow(other, SW_SHOW);
  SetForegroundWindow(other);
  pump();
  const HWND before = GetForegroundWindow();

  // keepTopmost must set the topmost style while the foreground stays where it was; a null window
  // returns false.
  EXPECT_TRUE(kv::w32::keepTopmost(pet));
  pump();
  EXPECT_TRUE(GetWindowLongW(pet, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetForegroundWindow(), before);
  EXPECT_FALSE(kv::w32::keepTopmost(nullptr));
  DestroyWindow(other);
  DestroyWindow(pet);
}

// The pet hands the keyboard back when its card closes: only while it is in front, and only
// to a window that still exists.
TEST(WindowsW32, TheForegroundGoesBackOnlyFromTheWindowInFront) {
  HWND pet = makeWindow(10, 10, 260, 300, WS_EX_TOOLWINDOW);
  HWND other = makeWindow(300, 300, 400, 300);
  ASSERT_TRUE(pet && other);
  ShowWindow(other, SW_SHOW);
  ShowWindow(pet, SW_SHOW);
  SetForegroundWindow(pet);
  pump();
  // Skipped where the system refuses the test the foreground.
  if (GetForegroundWindow() != pet) GTEST_SKIP() << "no foreground window here";
  EXPECT_EQ(kv::w32::foregroundWindow(), pet);

  // The first argument must be the window in front; the second is the one that gets the
  // foreground.
  EXPECT_FALSE(kv::w32::returnForeground(other, pet)) << "the other one is not in front";
  EXPECT_EQ(GetForegroundWindow(), pet);
  EXPECT_TRUE(kv::w32::returnForeground(pet, other));
  pump();
  EXPECT_EQ(GetForegroundWindow(), other);

  DestroyWindow(pet);
  // With the target destroyed, or null, nothing is handed over.
  EXPECT_FALSE(kv::w32::returnForeground(other, pet)) << "gone";
  EXPECT_FALSE(kv::w32::returnForeground(other, nullptr));
  DestroyWindow(other);
}

TEST(WindowsW32, FullScreenInFrontOnlyForAnotherWindowCoveringItsMonitor) {
  HMONITOR mon = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  ASSERT_TRUE(GetMonitorInfoW(mon, &mi));
  const RECT m = mi.rcMonitor;

  HWND plain = makeWindow(m.left + 50, m.top + 50, 400, 300);
  ShowWindow(plain, SW_SHOW);
  SetForegroundWindow(plain);
  pump();
  if (GetForegroundWindow() != plain) GTEST_SKIP() << "no foreground window here";
  // A 400 x 300 window in front is not full screen.
  EXPECT_FALSE(kv::w32::fullscreenInFront(nullptr, 0));

  // Covers the primary monitor's full bounds exactly.
  HWND game = makeWindow(m.left, m.top, m.right - m.left, m.bottom - m.top);
  ShowWindow(game, SW_SHOW);
  SetForegroundWindow(game);
  pump();
  ASSERT_EQ(GetForegroundWindow(), game);
  EXPECT_TRUE(kv::w32::fullscreenInFront(nullptr, 0));
  // Listed as one of the program's own windows, the covering window does not count.
  void* own[] = {game};
  EXPECT_FALSE(kv::w32::fullscreenInFront(own, 1));
  DestroyWindow(game);
  DestroyWindow(plain);
}

// A monitor is found by the device name Qt gives its screen, with its bounds and work area.
TEST(WindowsW32, MonitorRectsByDeviceName) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (!primary || !GetMonitorInfoW(primary, &info)) GTEST_SKIP() << "no monitor";
  kv::w32::MonitorRects m;
  // The device name the system reports finds the same monitor, with matching bounds and work area;
  // an unknown name or null fails.
  ASSERT_TRUE(kv::w32::monitorRects(info.szDevice, &m));
  EXPECT_EQ(m.bounds.left, info.rcMonitor.left);
  EXPECT_EQ(m.bounds.right, info.rcMonitor.right);
  EXPECT_EQ(m.bounds.bottom, info.rcMonitor.bottom);
  EXPECT_EQ(m.work.top, info.rcWork.top);
  EXPECT_EQ(m.work.bottom, info.rcWork.bottom);
  EXPECT_FALSE(kv::w32::monitorRects(L"\\\\.\\NO-SUCH-DISPLAY", &m));
  EXPECT_FALSE(kv::w32::monitorRects(nullptr, &m));
}
