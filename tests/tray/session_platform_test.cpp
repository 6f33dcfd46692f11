// On a Wayland session the pet runs through XWayland.

#include "native/tray/session_platform.h"

#include <gtest/gtest.h>

using namespace kv;

// The cases show the rule: xcb is chosen only when the session is Wayland and DISPLAY names an X
// server. Either XDG_SESSION_TYPE in any letter case or WAYLAND_DISPLAY marks a Wayland session. A
// non-empty QT_QPA_PLATFORM overrides the choice.
TEST(SessionPlatform, XcbOnWaylandWhenAnXServerIsThere) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    bool xcb;
  } cases[] = {
      {{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
       true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}}, true},
      {{{"XDG_SESSION_TYPE", "Wayland"}, {"DISPLAY", ":0"}}, true},
      {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, false},
      {{{"DISPLAY", ":0"}}, false},
      {{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},  // no XWayland
      {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
       false},  // the user's choice stands
      {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", ""}}, true},
      {{}, false},  // Windows, or no desktop at all
  };
  for (const Case& c : cases) {
    QProcessEnvironment env(QProcessEnvironment::InheritFromParent);
    // Cleared after copying the parent's environment, so only the case's own variables are seen
    // and none of the test runner's.
    env.clear();
    QString shown;
    for (const auto& [k, v] : c.env) {
      env.insert(k, v);
      shown += QString("%1=%2 ").arg(k, v);
    }
    EXPECT_EQ(needsXcbPlatform(env), c.xcb) << shown.toStdString();
  }
}
