/*
 * Finds a display device's bounds and work rectangles. EnumDisplayMonitors visits each monitor,
 * and the callback, reached through the Search passed as LPARAM, compares device names
 * case-insensitively and fills the output at the first match.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "native/windows/win/monitors_w32.h"

#include <windows.h>

namespace kv::w32 {

namespace {

struct Search {
  const wchar_t* device;
  MonitorRects* out;
  bool found;
};

Rect rectOf(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

BOOL CALLBACK visit(HMONITOR monitor, HDC, LPRECT, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  if (lstrcmpiW(info.szDevice, s->device) != 0) return TRUE;
  s->out->bounds = rectOf(info.rcMonitor);
  s->out->work = rectOf(info.rcWork);
  s->found = true;
  // FALSE ends the enumeration at the match; found stays false when no monitor has the name.
  return FALSE;
}

}  // namespace

bool monitorRects(const wchar_t* device, MonitorRects* out) {
  if (!device || !out) return false;
  Search s{device, out, false};
  EnumDisplayMonitors(nullptr, nullptr, visit, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

}  // namespace kv::w32
