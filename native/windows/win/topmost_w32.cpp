/*
 * Carries out the Qt-free Win32 requests for the transparent windows: re-asserting topmost without
 * activation, reading the foreground window and handing it back, and judging whether another
 * program fills its monitor. Handles arrive as void* and are cast to HWND at each call.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "native/windows/win/topmost_w32.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cwchar>

namespace kv::w32 {

bool keepTopmost(void* hwnd) {
  if (!hwnd) return false;
  return SetWindowPos(static_cast<HWND>(hwnd), HWND_TOPMOST, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER) != 0;
}

void* foregroundWindow() { return GetForegroundWindow(); }

bool returnForeground(void* from, void* to) {
  // Nothing is tried once `from` has lost the foreground, so a window the user picked meanwhile
  // keeps it.
  if (!from || !to || GetForegroundWindow() != static_cast<HWND>(from)) return false;
  if (!IsWindow(static_cast<HWND>(to))) return false;
  return SetForegroundWindow(static_cast<HWND>(to)) != 0;
}

bool fullscreenInFront(void* const* ownWindows, int ownCount) {
  QUERY_USER_NOTIFICATION_STATE state{};
  if (SUCCEEDED(SHQueryUserNotificationState(&state)) &&
      (state == QUNS_RUNNING_D3D_FULL_SCREEN || state == QUNS_PRESENTATION_MODE))
    return true;
  HWND fg = GetForegroundWindow();
  // No foreground window at all, or the desktop or shell window in front, counts as nothing full
  // screen.
  if (!fg || fg == GetDesktopWindow() || fg == GetShellWindow()) return false;
  for (int i = 0; i < ownCount; ++i) {
    if (ownWindows[i] == fg) return false;
  }
  // The desktop's own layers cover the monitor too.
  wchar_t cls[64] = {};
  if (GetClassNameW(fg, cls, 64) && (wcscmp(cls, L"WorkerW") == 0 || wcscmp(cls, L"Progman") == 0))
    return false;
  RECT wr{};
  if (!GetWindowRect(fg, &wr)) return false;
  HMONITOR mon = MonitorFromWindow(fg, MONITOR_DEFAULTTONULL);
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!mon || !GetMonitorInfoW(mon, &mi)) return false;
  // Each edge must reach or pass the monitor's edge: a window spanning (0,0)-(1920,1080) on a
  // 1920x1080 monitor at the origin counts, while one ending at y=1040 does not.
  return wr.left <= mi.rcMonitor.left && wr.top <= mi.rcMonitor.top &&
         wr.right >= mi.rcMonitor.right && wr.bottom >= mi.rcMonitor.bottom;
}

}  // namespace kv::w32
