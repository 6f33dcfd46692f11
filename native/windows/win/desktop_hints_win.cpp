// Windows side of the window-manager hints, over the Qt-free Win32 calls.

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "native/windows/desktop_hints.h"
#include "native/windows/win/monitors_w32.h"
#include "native/windows/win/topmost_w32.h"

namespace kv::desktop {

// A click on the pet must not take the foreground from the program the user works in
// (WS_EX_NOACTIVATE); pet_focus lifts it while the pet's card has the keyboard.
Qt::WindowFlags transparentWindowFlags() { return Qt::WindowDoesNotAcceptFocus; }

// Tool windows, which the transparent windows are, already show on every virtual desktop.
bool showOnAllDesktops(QWidget* w) { return w != nullptr; }

bool keepAbove(QWidget* w) {
  if (!w || !w->isVisible()) return false;
  return w32::keepTopmost(reinterpret_cast<void*>(w->winId()));
}

bool fullscreenInFront() {
  std::vector<void*> own;
  for (const QWindow* t : QGuiApplication::topLevelWindows()) {
    if (t->handle()) own.push_back(reinterpret_cast<void*>(t->winId()));
  }
  return w32::fullscreenInFront(own.data(), int(own.size()));
}

// Qt's move is a single SetWindowPos here already, reported within the call that makes it.
bool placeWindow(QWidget*, int, int) { return false; }

void beforeQtChanges(QWidget*) {}
void usePlatformMoves(bool, bool) {}

std::optional<ScreenPixels> screenPixels(const QScreen* s) {
  if (!s) return std::nullopt;
  // Qt names each screen by its display device.
  const std::wstring device = s->name().toStdWString();
  w32::MonitorRects m;
  if (!w32::monitorRects(device.c_str(), &m)) return std::nullopt;
  auto phys = [](const w32::Rect& r) {
    return PhysRect{double(r.left), double(r.top), double(r.right - r.left),
                    double(r.bottom - r.top)};
  };
  return ScreenPixels{phys(m.bounds), phys(m.work)};
}

quintptr focusHolder() { return reinterpret_cast<quintptr>(w32::foregroundWindow()); }

bool returnFocus(QWidget* w, quintptr holder) {
  return w && w32::returnForeground(reinterpret_cast<void*>(w->winId()),
                                    reinterpret_cast<void*>(holder));
}

// Layered windows have no input region apart from their pixels' alpha: the poller decides.
bool shapeInput(QWidget*, const std::optional<std::vector<PixelRect>>&) { return false; }

}  // namespace kv::desktop
