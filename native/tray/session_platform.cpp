#include "native/tray/session_platform.h"

namespace kv {

bool needsXcbPlatform(const QProcessEnvironment& env) {
  if (!env.value("QT_QPA_PLATFORM").isEmpty()) return false;
  const bool wayland = env.value("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0 ||
                       !env.value("WAYLAND_DISPLAY").isEmpty();
  // Without an X server (no XWayland) xcb could not start at all; Wayland is then better
  // than nothing.
  return wayland && !env.value("DISPLAY").isEmpty();
}

void preferXcbOnWayland() {
  if (needsXcbPlatform(QProcessEnvironment::systemEnvironment())) qputenv("QT_QPA_PLATFORM", "xcb");
}

}  // namespace kv
