#pragma once
// Desktop observation with the Win32 and compositor calls. Free of Qt so that it can be
// cross-built and tested on its own; the system calls go through a table that tests may
// replace one by one (Wine, for one, does not implement the compositor queries).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the shell header builds on it.
#include <shellapi.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native/observe/desktop_rules.h"

namespace kv::observe {

struct Win32Api {
  std::function<HWND()> getForegroundWindow;
  std::function<HWND(HWND)> getTopWindow;
  std::function<HWND(HWND, UINT)> getWindow;
  std::function<LONG(HWND, int)> getWindowLongW;
  std::function<BOOL(HWND)> isWindowVisible;
  std::function<BOOL(HWND)> isIconic;
  std::function<DWORD(HWND, DWORD*)> getWindowThreadProcessId;
  std::function<DWORD()> getCurrentProcessId;
  std::function<int(HWND, wchar_t*, int)> getClassNameW;
  std::function<HRESULT(HWND, DWORD, void*, DWORD)> dwmGetWindowAttribute;
  std::function<UINT(HWND)> getDpiForWindow;
  std::function<HANDLE(DWORD, BOOL, DWORD)> openProcess;
  std::function<BOOL(HANDLE, DWORD, wchar_t*, DWORD*)> queryFullProcessImageNameW;
  std::function<BOOL(HANDLE)> closeHandle;
  std::function<HRESULT(QUERY_USER_NOTIFICATION_STATE*)> shQueryUserNotificationState;
  std::function<BOOL(LASTINPUTINFO*)> getLastInputInfo;
  std::function<DWORD()> getTickCount;

  // The real calls of this system.
  static Win32Api system();
};

class DesktopW32 {
 public:
  explicit DesktopW32(Win32Api api = Win32Api::system());

  // The ordinary-window test: a provisional record, or nothing.
  std::optional<Candidate> ordinaryWindow(HWND w) const;

  std::optional<WindowInfo> frontWindow(const std::vector<Monitor>& monitors) const;
  std::vector<WindowInfo> windowList(const std::vector<Monitor>& monitors) const;
  bool foregroundBusy(const std::vector<Monitor>& monitors) const;
  bool screenLocked() const;
  double userIdleSeconds() const;

  // The file name of a process's executable (UTF-8), empty when it cannot be read.
  std::string executableName(DWORD pid) const;

  const Win32Api& api() const { return api_; }

 private:
  Win32Api api_;
};

// The monitors as the system lists them: physical bounds and the scale of each.
std::vector<Monitor> systemMonitors();

std::string utf8(const wchar_t* s, int length);

}  // namespace kv::observe
