#pragma once
// Window-manager requests for the transparent windows that Qt has no public call for. Each
// answers false when the platform refused or cannot do it; callers ignore the failure.

class QWidget;

namespace kv::desktop {

bool showOnAllDesktops(QWidget* w);
// Always on top again, without activating the window or taking the focus.
bool keepAbove(QWidget* w);
// A program other than ours runs full screen in front.
bool fullscreenInFront();

}  // namespace kv::desktop
