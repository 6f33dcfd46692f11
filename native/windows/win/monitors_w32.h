#pragma once
// A display device's rectangles from Win32, free of Qt.

namespace kv::w32 {

struct Rect {
  long left = 0, top = 0, right = 0, bottom = 0;
};
struct MonitorRects {
  Rect bounds, work;  // physical pixels: the process is per-monitor DPI aware
};

// The monitor whose device name (e.g. \\.\DISPLAY1) is given; false when none has it.
bool monitorRects(const wchar_t* device, MonitorRects* out);

}  // namespace kv::w32
