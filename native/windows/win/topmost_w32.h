#pragma once
// Win32 window-manager requests for the transparent windows, free of Qt. Window handles are
// passed as void* (HWND).

namespace kv::w32 {

// HWND_TOPMOST again, without activating, moving or resizing the window.
bool keepTopmost(void* hwnd);
// The foreground window, or null.
void* foregroundWindow();
// While `from` is the foreground window, brings `to` to the foreground (a program may while it
// holds the foreground itself). False when `from` is not in front or `to` is no window.
bool returnForeground(void* from, void* to);
// The foreground window belongs to another program and covers its whole monitor, or the
// system reports a full-screen Direct3D program or presentation mode.
bool fullscreenInFront(void* const* ownWindows, int ownCount);

}  // namespace kv::w32
