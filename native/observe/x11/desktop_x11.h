#pragma once
// Desktop observation on X11 through the window manager's EWMH properties, the X-Resource
// extension (owner process of a window) and the screen-saver extension (input idle time).
// All requests of one question are sent before the first reply is read, so a question costs
// a couple of round trips however many windows it looks at.

#include <sys/types.h>
#include <xcb/xcb.h>

#include <functional>
#include <string>
#include <vector>

#include "native/observe/desktop_observer.h"

namespace kv {

class X11DesktopObserver final : public DesktopObserver {
 public:
  using MonitorSource = std::function<std::vector<observe::Monitor>()>;

  // `connection` stays owned by the caller; `ownPid` is the process whose windows never count.
  X11DesktopObserver(xcb_connection_t* connection, xcb_window_t root, MonitorSource monitors,
                     pid_t ownPid);

  std::optional<observe::WindowInfo> frontWindow() override;
  std::vector<observe::WindowInfo> windowList() override;
  bool foregroundBusy() override;
  bool screenLocked() override;
  double userIdleSeconds() override;

  // The list walk over given windows, front to back (also used for windows that may vanish
  // while they are examined).
  std::vector<observe::WindowInfo> examine(const std::vector<xcb_window_t>& frontToBack);

  struct Atoms {
    xcb_atom_t activeWindow, clientListStacking, supportingWmCheck, currentDesktop, frameExtents,
        wmState, stateHidden, stateFullscreen, stateSkipTaskbar, windowType, typeDesktop, typeDock,
        typeToolbar, typeMenu, typeUtility, typeSplash, typeDropdown, typePopup, typeTooltip,
        typeNotification, typeCombo, typeDnd, typeNormal, typeDialog, wmDesktop, wmPid,
        screensaverStatus, lock;
  };

 private:
  struct Probe;
  struct Desk {
    bool ewmh = false;            // a live EWMH window manager answers
    std::uint32_t desktop = ~0u;  // the current virtual desktop, ~0 when unknown
  };

  std::optional<std::uint32_t> ownerPid(Probe& p);
  std::optional<observe::Candidate> ordinary(Probe& p, const Desk& desk,
                                             const std::vector<observe::Monitor>& monitors);
  bool isToolWindow(Probe& p);
  std::string executableName(Probe& p);
  Desk readDesk(xcb_get_property_cookie_t check, xcb_get_property_cookie_t desktop);
  bool ownWindow(xcb_window_t w) const;

  xcb_connection_t* c_;
  xcb_window_t root_;
  MonitorSource monitors_;
  pid_t ownPid_;
  Atoms a_{};
  bool res_ = false;    // X-Resource 1.2 or later: the server tells a client's process
  bool saver_ = false;  // MIT-SCREEN-SAVER is there
  std::uint32_t idBase_ = 0, idMask_ = 0;
};

}  // namespace kv
