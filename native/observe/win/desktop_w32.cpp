/*
 * Implements desktop observation on Windows, calling the system only through a Win32Api table so
 * tests can swap single calls. ordinaryWindow is the common filter: frontWindow applies it to the
 * foreground window, windowList feeds it to walkWindowList through ListWalk callbacks, and
 * foregroundBusy falls back to frontWindow. Raw frames and dpi become Candidates, which the shared
 * rules classify against a monitor list the caller passes in; systemMonitors builds such a list
 * from the system's monitor enumeration.
 */
#include "native/observe/win/desktop_w32.h"

#include <dwmapi.h>

namespace kv::observe {

namespace {

constexpr DWORD kCloaked = 14;             // DWMWA_CLOAKED
constexpr DWORD kExtendedFrameBounds = 9;  // DWMWA_EXTENDED_FRAME_BOUNDS
constexpr int kClassNameRoom = 64;
constexpr DWORD kImagePathRoom = 260;

template <class Fn>
Fn loadCall(const wchar_t* module, const char* name) {
  // A module already loaded is used as is; otherwise it is loaded, and a missing module or export
  // yields null for the caller to fall back on.
  HMODULE m = GetModuleHandleW(module);
  if (!m) m = LoadLibraryW(module);
  return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

}  // namespace

std::string utf8(const wchar_t* s, int length) {
  if (!s || length <= 0) return {};
  // The first call only measures the UTF-8 length; length excludes any terminator, so the string
  // holds no trailing NUL.
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(std::size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, length, out.data(), n, nullptr, nullptr);
  return out;
}

Win32Api Win32Api::system() {
  Win32Api a;
  a.getForegroundWindow = [] { return GetForegroundWindow(); };
  a.getTopWindow = [](HWND w) { return GetTopWindow(w); };
  a.getWindow = [](HWND w, UINT cmd) { return GetWindow(w, cmd); };
  a.getWindowLongW = [](HWND w, int index) { return GetWindowLongW(w, index); };
  a.isWindowVisible = [](HWND w) { return IsWindowVisible(w); };
  a.isIconic = [](HWND w) { return IsIconic(w); };
  a.getWindowThreadProcessId = [](HWND w, DWORD* pid) { return GetWindowThreadProcessId(w, pid); };
  a.getCurrentProcessId = [] { return GetCurrentProcessId(); };
  a.getClassNameW = [](HWND w, wchar_t* buf, int room) { return GetClassNameW(w, buf, room); };
  a.dwmGetWindowAttribute = [](HWND w, DWORD attr, void* out, DWORD size) {
    return DwmGetWindowAttribute(w, attr, out, size);
  };
  // Windows 10 1607 and later; older systems are 96 dpi per window.
  using DpiFn = UINT(WINAPI*)(HWND);
  // Resolved once, on the first system() call, and shared by every table it builds; when absent
  // each window reports 96 dpi, scale 1.
  static const DpiFn dpiForWindow = loadCall<DpiFn>(L"user32.dll", "GetDpiForWindow");
  a.getDpiForWindow = [](HWND w) { return dpiForWindow ? dpiForWindow(w) : 96u; };
  a.openProcess = [](DWORD access, BOOL inherit, DWORD pid) {
    return OpenProcess(access, inherit, pid);
  };
  a.queryFullProcessImageNameW = [](HANDLE p, DWORD flags, wchar_t* buf, DWORD* size) {
    return QueryFullProcessImageNameW(p, flags, buf, size);
  };
  a.closeHandle = [](HANDLE h) { return CloseHandle(h); };
  a.shQueryUserNotificationState = [](QUERY_USER_NOTIFICATION_STATE* s) {
    return SHQueryUserNotificationState(s);
  };
  a.getLastInputInfo = [](LASTINPUTINFO* info) { return GetLastInputInfo(info); };
  a.getTickCount = [] { return GetTickCount(); };
  return a;
}

DesktopW32::DesktopW32(Win32Api api) : api_(std::move(api)) {}

std::string DesktopW32::executableName(DWORD pid) const {
  if (pid == 0) return {};
  HANDLE process = api_.openProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return {};
  wchar_t path[kImagePathRoom] = {};
  DWORD size = kImagePathRoom;
  const BOOL ok = api_.queryFullProcessImageNameW(process, 0, path, &size);
  // Closed before the result is checked, so every path releases the handle.
  api_.closeHandle(process);
  // On success size holds the characters written without the terminator; a zero or out-of-room
  // size gives no name.
  if (!ok || size == 0 || size > kImagePathRoom) return {};
  return baseName(utf8(path, int(size)), '\\');
}

std::optional<Candidate> DesktopW32::ordinaryWindow(HWND w) const {
  if (!w || !api_.isWindowVisible(w) || api_.isIconic(w)) return std::nullopt;
  DWORD pid = 0;
  api_.getWindowThreadProcessId(w, &pid);
  if (pid == api_.getCurrentProcessId()) return std::nullopt;  // the pet's own windows

  wchar_t cls[kClassNameRoom + 1] = {};
  // The buffer has one extra zeroed slot, and a failed call gives length 0, an empty name that is
  // no shell class.
  const int len = api_.getClassNameW(w, cls, kClassNameRoom);
  if (isShellClass(utf8(cls, len > 0 ? len : 0))) return std::nullopt;

  DWORD cloaked = 0;
  // A failed cloak query leaves the window in; only a failed frame query rejects it.
  if (SUCCEEDED(api_.dwmGetWindowAttribute(w, kCloaked, &cloaked, sizeof cloaked)) && cloaked != 0)
    return std::nullopt;
  RECT frame{};
  if (FAILED(api_.dwmGetWindowAttribute(w, kExtendedFrameBounds, &frame, sizeof frame)))
    return std::nullopt;

  const double scale = scaleForDpi(api_.getDpiForWindow(w));
  auto c = candidateFromFrame(
      std::uint64_t(reinterpret_cast<std::uintptr_t>(w)),
      {double(frame.left), double(frame.top), double(frame.right), double(frame.bottom)}, scale);
  if (!c) return std::nullopt;
  // Looked up only after the size test, so processes are opened just for windows that are kept.
  c->exe = executableName(pid);
  return c;
}

std::optional<WindowInfo> DesktopW32::frontWindow(const std::vector<Monitor>& monitors) const {
  auto c = ordinaryWindow(api_.getForegroundWindow());
  if (!c) return std::nullopt;
  return classify(*c, monitors);
}

std::vector<WindowInfo> DesktopW32::windowList(const std::vector<Monitor>& monitors) const {
  auto hwnd = [](std::uint64_t v) { return reinterpret_cast<HWND>(std::uintptr_t(v)); };
  auto value = [](HWND w) { return std::uint64_t(reinterpret_cast<std::uintptr_t>(w)); };
  ListWalk walk;
  walk.first = [&] { return value(api_.getTopWindow(nullptr)); };
  walk.next = [&](std::uint64_t w) { return value(api_.getWindow(hwnd(w), GW_HWNDNEXT)); };
  walk.isToolWindow = [&](std::uint64_t w) {
    return (DWORD(api_.getWindowLongW(hwnd(w), GWL_EXSTYLE)) & WS_EX_TOOLWINDOW) != 0;
  };
  walk.test = [&](std::uint64_t w) { return ordinaryWindow(hwnd(w)); };
  return walkWindowList(walk, monitors);
}

bool DesktopW32::foregroundBusy(const std::vector<Monitor>& monitors) const {
  QUERY_USER_NOTIFICATION_STATE state{};
  // A failed query or a non-busy state falls through to the front window's full-screen test.
  if (SUCCEEDED(api_.shQueryUserNotificationState(&state)) && isBusyNotificationState(int(state)))
    return true;
  return observe::foregroundBusy(std::nullopt, frontWindow(monitors));
}

bool DesktopW32::screenLocked() const {
  // Uses the foreground window's process directly, without the ordinary-window filter, so a
  // cloaked or small foreground window is still checked.
  HWND w = api_.getForegroundWindow();
  if (!w) return false;
  DWORD pid = 0;
  api_.getWindowThreadProcessId(w, &pid);
  return isLockApp(executableName(pid));
}

double DesktopW32::userIdleSeconds() const {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  // cbSize must be set before the call; if the call fails the idle time is reported as 0.
  if (!api_.getLastInputInfo(&info)) return 0;
  return idleSecondsFromTicks(api_.getTickCount(), info.dwTime);
}

namespace {

BOOL CALLBACK addMonitor(HMONITOR m, HDC, LPRECT, LPARAM out) {
  using DpiFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const DpiFn dpiForMonitor = loadCall<DpiFn>(L"shcore.dll", "GetDpiForMonitor");
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // Returning TRUE keeps the enumeration going, so an unreadable monitor is skipped rather than
  // ending the list.
  if (!GetMonitorInfoW(m, &info)) return TRUE;
  UINT dx = 96, dy = 96;
  // Without the export, or when it fails, the dpi stays at 96, giving scale 1.
  if (!dpiForMonitor || FAILED(dpiForMonitor(m, 0 /* effective dpi */, &dx, &dy))) dx = 96;
  const RECT& r = info.rcMonitor;
  reinterpret_cast<std::vector<Monitor>*>(out)->push_back(
      {double(r.left), double(r.top), double(r.right - r.left), double(r.bottom - r.top),
       scaleForDpi(dx)});
  return TRUE;
}

}  // namespace

std::vector<Monitor> systemMonitors() {
  std::vector<Monitor> out;
  // The callback runs during this call, so the address of the local vector stays valid.
  EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&out));
  return out;
}

}  // namespace kv::observe
