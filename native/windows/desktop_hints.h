#pragma once
// Window-manager requests for the transparent windows that Qt has no public call for, one
// implementation per platform folder (win, x11, null). Each answers false or nothing when the
// platform refused or cannot do it; callers then fall back to Qt or ignore the failure.

#include <QtCore/qnamespace.h>

#include <optional>
#include <vector>

#include "native/windows/geometry.h"

class QScreen;
class QWidget;

namespace kv::desktop {

// Flags the transparent windows need from the start on this platform, beside Qt's own.
Qt::WindowFlags transparentWindowFlags();
bool showOnAllDesktops(QWidget* w);
// Always on top again, without activating the window or taking the focus.
bool keepAbove(QWidget* w);
// A program other than ours runs full screen in front.
bool fullscreenInFront();
// Puts the outer top-left of w at the physical pixel (x, y) by the platform's own means.
// False when the caller has to move it through Qt.
bool placeWindow(QWidget* w, int x, int y);
// Before Qt moves or hides w itself.
void beforeQtChanges(QWidget* w);
// Whether placeWindow() is used, and whether it may also stop Qt hearing of the window's own
// moves, where the platform has such ways; on unless switched off to compare their costs.
void usePlatformMoves(bool on, bool muteNotices = true);
// Lets the mouse reach w only over these pixels (relative to its top-left), or everywhere
// when nullopt; elsewhere clicks and hover go to what lies below. The window system decides
// at every move, so nobody needs to watch the cursor for it. False when this cannot be done
// here (the caller then follows the cursor itself).
bool shapeInput(QWidget* w, const std::optional<std::vector<PixelRect>>& pixels);

// The window that has the keyboard focus now, as the window system names it; 0 for none.
quintptr focusHolder();
// While w has the keyboard focus, gives it to `holder` (from focusHolder()); nothing when
// someone took it elsewhere meanwhile or `holder` is gone. False when it did not move.
bool returnFocus(QWidget* w, quintptr holder);

// A screen's bounds and work area as the window system holds them, in physical pixels.
struct ScreenPixels {
  PhysRect bounds, work;
};
// Nullopt when the platform cannot say; Qt's own sizes are rounded to whole logical pixels.
std::optional<ScreenPixels> screenPixels(const QScreen* s);

}  // namespace kv::desktop
