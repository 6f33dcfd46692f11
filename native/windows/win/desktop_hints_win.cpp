// Windows side of the window-manager hints, over the Qt-free Win32 calls.

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "native/windows/desktop_hints.h"
#include "native/windows/win/topmost_w32.h"

namespace kv::desktop {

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

// Windows reports a move within the call that makes it; there is no echo to skip.
void skipMoveEchoes(QWidget*) {}

// Qt's move is a single SetWindowPos here already.
bool moveQuietly(QWidget*, int, int) { return false; }

void hearStructure(QWidget*) {}

// Layered windows have no input region apart from their pixels' alpha: the poller decides.
bool shapeInput(QWidget*, const std::optional<std::vector<PixelRect>>&) { return false; }

}  // namespace kv::desktop
