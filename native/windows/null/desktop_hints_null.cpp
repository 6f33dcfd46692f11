// Platforms without a window-system backend of their own: Qt's public calls alone.

#include "native/windows/desktop_hints.h"

namespace kv::desktop {

Qt::WindowFlags transparentWindowFlags() { return {}; }
bool showOnAllDesktops(QWidget*) { return false; }
bool keepAbove(QWidget*) { return false; }
bool fullscreenInFront() { return false; }
bool placeWindow(QWidget*, int, int) { return false; }
void beforeQtChanges(QWidget*) {}
void usePlatformMoves(bool, bool) {}
bool shapeInput(QWidget*, const std::optional<std::vector<PixelRect>>&) { return false; }
std::optional<ScreenPixels> screenPixels(const QScreen*) { return std::nullopt; }
quintptr focusHolder() { return 0; }
bool returnFocus(QWidget*, quintptr) { return false; }

}  // namespace kv::desktop
