#pragma once
// Which Qt platform the process must run on, decided before the application object exists.

#include <QProcessEnvironment>

namespace kv {

// On a Wayland session the pet goes through XWayland: a Wayland client can neither place its
// own window nor keep it on top. True when QT_QPA_PLATFORM should be set to "xcb": a Wayland
// session with an X server to reach, and no platform chosen by the user.
bool needsXcbPlatform(const QProcessEnvironment& env);

// Sets QT_QPA_PLATFORM=xcb in this process when needsXcbPlatform says so.
void preferXcbOnWayland();

}  // namespace kv
