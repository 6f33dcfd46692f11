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

  // `connection` stays owned by the caller; `ownPid` is the process whose windows never count,
  // and so do windows made on `owner` (the connection our windows live on, when the
  // questions go over another one; null = `connection`).
  X11DesktopObserver(xcb_connection_t* connection, xcb_window_t root, MonitorSource monitors,
                     pid_t ownPid, xcb_connection_t* owner = nullptr);

  std::optional<observe::WindowInfo> frontWindow() override;

  // The root's properties (which window is active, the window manager, the desktop) change
  // rarely, the front window's place often. Given a count that goes up with every property
  // change on the root window, frontWindow reuses the root's last answers while the count
  // stands, and asks afresh every kRootReuses calls all the same (a window manager can die
  // without a word).
  static constexpr int kRootReuses = 12;
  void reuseRootWhile(std::function<std::uint64_t()> rootChanges);
  std::vector<observe::WindowInfo> windowList() override;
  bool foregroundBusy() override;
  bool screenLocked() override;
  double userIdleSeconds() override;

  // The list walk over given windows, front to back (also used for windows that may vanish
  // while they are examined).
  std::vector<observe::WindowInfo> examine(const std::vector<xcb_window_t>& frontToBack);

  struct Atoms {
    xcb_atom_t activeWindow, clientListStacking, clientList, supportingWmCheck, currentDesktop,
        frameExtents, wmState, stateHidden, stateFullscreen, stateSkipTaskbar, windowType,
        typeDesktop, typeDock, typeToolbar, typeMenu, typeUtility, typeSplash, typeDropdown,
        typePopup, typeTooltip, typeNotification, typeCombo, typeDnd, typeNormal, typeDialog,
        wmDesktop, wmPid, screensaverStatus, lock;
    xcb_atom_t wmSelection;  // WM_Sn of our screen: held by the running window manager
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
  void frameFromAncestor(Probe& p);
  std::vector<std::uint32_t> clientsByFrames();
  bool isToolWindow(Probe& p);
  std::string executableName(Probe& p);
  // Reading the desk takes two exchanges: the root's answers, then the manager's own check
  // window; other questions can go out between the two.
  struct DeskAsk {
    Desk desk;
    xcb_window_t checkWin = XCB_WINDOW_NONE;
    std::optional<xcb_get_property_cookie_t> self;
    std::optional<xcb_get_selection_owner_cookie_t> owner;
  };
  DeskAsk askDesk(xcb_get_property_cookie_t check, xcb_get_property_cookie_t desktop);
  Desk finishDesk(DeskAsk& ask);
  Desk readDesk(xcb_get_property_cookie_t check, xcb_get_property_cookie_t desktop);
  bool ownWindow(xcb_window_t w) const;

  struct RootAnswers {
    std::uint64_t changes = 0;
    int uses = 0;
    xcb_window_t active = XCB_WINDOW_NONE;
    Desk desk;
  };
  std::function<std::uint64_t()> rootChanges_;
  std::optional<RootAnswers> rootAnswers_;
  // The top-most mapped window the last lock check looked at, and whether it was a screen
  // locker's: a window's owner does not change, so the same window needs no second look.
  struct TopAnswer {
    xcb_window_t w = 0;
    bool locker = false;
    int uses = 0;
  };
  std::optional<TopAnswer> lastTop_;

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
