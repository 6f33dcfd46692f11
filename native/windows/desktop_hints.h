#pragma once
// Window-manager requests for the transparent windows that Qt has no public call for. Each
// answers false when the platform refused or cannot do it; callers ignore the failure.

#include <optional>
#include <vector>

#include "native/windows/geometry.h"

class QWidget;

namespace kv::desktop {

bool showOnAllDesktops(QWidget* w);
// Always on top again, without activating the window or taking the focus.
bool keepAbove(QWidget* w);
// A program other than ours runs full screen in front.
bool fullscreenInFront();
// Our own moves of w come back from the window manager as notices of the new place, and Qt
// asks the server again after every such notice: a round trip per move while the pet walks.
// From now on a notice that only repeats the place and size Qt already holds for w is dropped
// before Qt sees it; any other notice (the manager put the window elsewhere) still counts.
void skipMoveEchoes(QWidget* w);
// Puts the outer top-left of w at the native pixel (x, y) with one request to the window
// system, where Qt's own move would send more. Qt's idea of the window's place follows at
// once. False when this cannot be done here (the caller then moves through Qt).
bool moveQuietly(QWidget* w, int x, int y);
// While quiet moves come, Qt does not hear of w's mapping; this gives it back at once. It
// happens by itself when w is shown or hidden, after the fact for a hide: call it before.
void hearStructure(QWidget* w);
// Lets the mouse reach w only over these pixels (relative to its top-left), or everywhere
// when nullopt; elsewhere clicks and hover go to what lies below. The window system decides
// at every move, so nobody needs to watch the cursor for it. False when this cannot be done
// here (the caller then follows the cursor itself).
bool shapeInput(QWidget* w, const std::optional<std::vector<PixelRect>>& pixels);

}  // namespace kv::desktop
