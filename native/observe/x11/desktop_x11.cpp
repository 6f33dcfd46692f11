/*
 * Answers desktop questions on X11 (the front window, the ordinary windows front to back, whether
 * the screen is locked, and how long input has been idle) by asking the X server over XCB and
 * reading the window manager's EWMH root and window properties. A Probe queues every request about
 * one window, so a walk can send many windows' requests in batches and drop the replies it never
 * reads. Root answers pass through DeskAsk in two stages, so other requests can go out between
 * them. frontWindow can reuse cached root answers and screenLocked a cached verdict on the top
 * window, and both refresh after kRootReuses uses. makeDesktopObserver builds the observer on a
 * separate quiet connection and, when root changes can be watched, supplies the change counter.
 */
#include "native/observe/x11/desktop_x11.h"

#include <unistd.h>
#include <xcb/res.h>
#include <xcb/screensaver.h>

#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "native/windows/x11/xcb_session.h"

namespace kv {

using observe::Candidate;
using observe::Monitor;
using observe::WindowInfo;
using x11::values32;

namespace {

// When the walk reaches a window not yet asked about, examine sends requests for up to this many
// windows from there on. For example, reaching index 0 sends windows 0 to 31, and reaching index
// 32 sends 32 to 63.
constexpr std::size_t kBatch = 32;            // windows whose requests go out together
// This is the length in 32-bit units passed to GetProperty, so at most 4096 window ids come back
// and a longer list is cut short.
constexpr std::uint32_t kMaxStacking = 4096;  // longest client list read, in windows
// screenLocked keeps at most this many of the root's children, taken from the top and skipping
// windows made by this client.
constexpr std::size_t kLockScanDepth = 64;    // top-level windows looked at for a lock screen
// For each window in a batch, one attributes request and one geometry request go out before any
// reply is read.
constexpr std::size_t kLockBatch = 8;         // of those, asked about together

// XCB allocates replies and errors with malloc, so they must be released with free rather than
// delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// Takes a reply and drops any error: a window that vanished simply answers nothing.
template <class Reply, class Fn, class Cookie>
Owned<Reply> take(xcb_connection_t* c, Fn fn, Cookie cookie) {
  xcb_generic_error_t* e = nullptr;
  // The reply function blocks until that cookie's reply or error arrives. On an error the reply is
  // null.
  Owned<Reply> r(fn(c, cookie, &e));
  // free on a null pointer does nothing, so the no-error case needs no test.
  std::free(e);
  return r;
}

// Reads a property as 8-bit text. A missing reply or any other format gives an empty string.
// Embedded NULs are kept, and executableName relies on them to split WM_CLASS.
std::string bytes8(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  auto r = take<xcb_get_property_reply_t>(c, xcb_get_property_reply, cookie);
  if (!r || r->format != 8) return {};
  const auto* v = static_cast<const char*>(xcb_get_property_value(r.get()));
  return std::string(v, std::size_t(xcb_get_property_value_length(r.get())));
}

// Sends GetProperty from offset 0 without deleting the property. `length` counts 32-bit units, not
// items, so WM_CLASS with length 64 can bring back up to 256 bytes.
xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop,
                                      xcb_atom_t type, std::uint32_t length) {
  return xcb_get_property(c, 0, w, prop, type, 0, length);
}

bool contains(const std::vector<std::uint32_t>& v, xcb_atom_t a) {
  // An atom that failed to intern is NONE. Testing for that first keeps it from matching a NONE
  // entry in the list.
  return a != XCB_ATOM_NONE && std::find(v.begin(), v.end(), a) != v.end();
}

std::string readLink(const std::string& path) {
  std::array<char, 4096> buf{};
  // readlink writes no terminating NUL, so the string is built from the returned length. A path
  // longer than 4095 bytes comes back cut short.
  const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
  // A failure such as a vanished process or no permission (-1), or an empty result, gives an empty
  // name.
  if (n <= 0) return {};
  std::string s(buf.data(), std::size_t(n));
  const std::string deleted = " (deleted)";  // the file was replaced while the process ran
  // The suffix is stripped only when something comes before it, so a target that is exactly "
  // (deleted)" stays as it is.
  if (s.size() > deleted.size() &&
      s.compare(s.size() - deleted.size(), deleted.size(), deleted) == 0)
    s.resize(s.size() - deleted.size());
  return s;
}

// Prefers the base name of the executable behind /proc/<pid>/exe. When that link gives nothing, it
// falls back to the first line of the comm file, which holds the kernel's short command name. If
// comm cannot be read either, the name is empty.
std::string processName(std::uint32_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  std::string exe = observe::baseName(readLink(dir + "/exe"), '/');
  if (!exe.empty()) return exe;
  std::ifstream comm(dir + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Returns the scale of the first monitor whose half-open rectangle holds the point. For example,
// x=1920 lies on a monitor at x=1920 with width 2560, not on one at x=0 with width 1920. Monitors
// with a non-positive scale are skipped. With no hit it uses the first monitor's scale, or 1.0.
double scaleAt(const std::vector<Monitor>& monitors, double cx, double cy) {
  for (const Monitor& m : monitors)
    if (cx >= m.x && cx < m.x + m.width && cy >= m.y && cy < m.y + m.height && m.scale > 0)
      return m.scale;
  return !monitors.empty() && monitors.front().scale > 0 ? monitors.front().scale : 1.0;
}

}  // namespace

// Every request about one window, sent at once; the replies are read when first needed,
// and thrown away unread when the walk stops before this window.
struct X11DesktopObserver::Probe {
  // This is the window asked about. The caller sets it before send.
  xcb_window_t w = 0;
  // collect and discard both set collected, so each reply is consumed at most once.
  bool sent = false, collected = false;
  xcb_get_window_attributes_cookie_t attrsCookie{};
  xcb_get_geometry_cookie_t geomCookie{};
  xcb_translate_coordinates_cookie_t posCookie{};
  xcb_get_property_cookie_t extentsCookie{}, stateCookie{}, typeCookie{}, desktopCookie{},
      pidCookie{}, classCookie{};
  // clientCookie holds a request only when clientSent is true, that is, when the X-Resource query
  // was enabled at send time.
  xcb_res_query_client_ids_cookie_t clientCookie{};
  bool clientSent = false;

  // alive means the attributes request got an answer. viewable means the window and all its
  // ancestors are mapped.
  bool alive = false, viewable = false;
  bool haveFrame = false, haveExtents = false;
  // The frame's edges in root coordinates, meaningful only when haveFrame is set.
  double left = 0, top = 0, right = 0, bottom = 0;
  // Raw 32-bit property values. netPid is the _NET_WM_PID value, while resPid is the process the
  // server itself reports.
  std::vector<std::uint32_t> states, types, desktop, netPid;
  std::optional<std::uint32_t> resPid;
  std::string wmClass;

  // Only queues requests and reads nothing. It asks for up to 32 state atoms and 16 type atoms.
  // `res` decides whether the X-Resource client-id query goes out.
  void send(xcb_connection_t* c, xcb_window_t root, const Atoms& a, bool res) {
    attrsCookie = xcb_get_window_attributes(c, w);
    geomCookie = xcb_get_geometry(c, w);
    posCookie = xcb_translate_coordinates(c, w, root, 0, 0);
    extentsCookie = askProperty(c, w, a.frameExtents, XCB_ATOM_CARDINAL, 4);
    stateCookie = askProperty(c, w, a.wmState, XCB_ATOM_ATOM, 32);
    typeCookie = askProperty(c, w, a.windowType, XCB_ATOM_ATOM, 16);
    desktopCookie = askProperty(c, w, a.wmDesktop, XCB_ATOM_CARDINAL, 1);
    pidCookie = askProperty(c, w, a.wmPid, XCB_ATOM_CARDINAL, 1);
    classCookie = askProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64);
    if (res) {
      // Asks for the local process id of the client that created w.
      xcb_res_client_id_spec_t wanted{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      clientCookie = xcb_res_query_client_ids(c, 1, &wanted);
      clientSent = true;
    }
    sent = true;
  }

  void collect(xcb_connection_t* c) {
    // A second call returns at once, so ordinary and isToolWindow can both collect the same probe.
    if (collected) return;
    collected = true;
    auto attrs =
        take<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes_reply, attrsCookie);
    auto geom = take<xcb_get_geometry_reply_t>(c, xcb_get_geometry_reply, geomCookie);
    auto pos =
        take<xcb_translate_coordinates_reply_t>(c, xcb_translate_coordinates_reply, posCookie);
    // Every reply is read here whether or not the window turns out to be alive, since each queued
    // reply must be consumed.
    const auto extents = values32(c, extentsCookie);
    states = values32(c, stateCookie);
    types = values32(c, typeCookie);
    desktop = values32(c, desktopCookie);
    netPid = values32(c, pidCookie);
    wmClass = bytes8(c, classCookie);
    if (clientSent) {
      auto ids =
          take<xcb_res_query_client_ids_reply_t>(c, xcb_res_query_client_ids_reply, clientCookie);
      if (ids) {
        // If several entries carry a pid, the last one wins.
        for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem;
             xcb_res_client_id_value_next(&it)) {
          const auto& [idKind, idLength] = *it.data;
          if ((idKind.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
              xcb_res_client_id_value_value_length(it.data) >= 1)
            resPid = xcb_res_client_id_value_value(it.data)[0];
        }
      }
    }
    alive = bool(attrs);
    viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    if (geom && pos) {
      // The visible frame: the client area plus the decorations the window manager drew.
      double l = 0, r = 0, t = 0, b = 0;
      // Without four values the frame equals the client area, and ordinary then tries
      // frameFromAncestor.
      haveExtents = extents.size() == 4;
      if (haveExtents) l = extents[0], r = extents[1], t = extents[2], b = extents[3];
      // Example: a client at (100,50) of size 800x600, with extents left 2, right 2, top 30 and
      // bottom 2, gives left 98, top 20, right 902 and bottom 652.
      left = double(pos->dst_x) - l;
      top = double(pos->dst_y) - t;
      right = double(pos->dst_x) + geom->width + r;
      bottom = double(pos->dst_y) + geom->height + b;
      haveFrame = true;
    }
  }

  void discard(xcb_connection_t* c) {
    // Only a probe that was sent but never collected has pending replies. Dropping them keeps them
    // from piling up on the connection.
    if (!sent || collected) return;
    for (unsigned seq : {attrsCookie.sequence, geomCookie.sequence, posCookie.sequence,
                         extentsCookie.sequence, stateCookie.sequence, typeCookie.sequence,
                         desktopCookie.sequence, pidCookie.sequence, classCookie.sequence})
      xcb_discard_reply(c, seq);
    if (clientSent) xcb_discard_reply(c, clientCookie.sequence);
    collected = true;
  }
};

X11DesktopObserver::X11DesktopObserver(xcb_connection_t* connection, xcb_window_t root,
                                       MonitorSource monitors, pid_t ownPid,
                                       xcb_connection_t* owner)
    : c_(connection), root_(root), monitors_(std::move(monitors)), ownPid_(ownPid) {
  // A null or broken connection leaves c_ null. Every public method checks c_ first and then
  // returns an empty answer.
  if (!c_ || xcb_connection_has_error(c_)) {
    c_ = nullptr;
    return;
  }
  // The id range comes from the owner connection's setup, so ownWindow recognises windows made
  // there even though the questions go over c_.
  const xcb_setup_t* setup = xcb_get_setup(owner ? owner : c_);
  idBase_ = setup->resource_id_base;
  idMask_ = setup->resource_id_mask;

  const std::pair<xcb_atom_t*, const char*> names[] = {
      {&a_.activeWindow, "_NET_ACTIVE_WINDOW"},
      {&a_.clientListStacking, "_NET_CLIENT_LIST_STACKING"},
      {&a_.clientList, "_NET_CLIENT_LIST"},
      {&a_.supportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
      {&a_.currentDesktop, "_NET_CURRENT_DESKTOP"},
      {&a_.frameExtents, "_NET_FRAME_EXTENTS"},
      {&a_.wmState, "_NET_WM_STATE"},
      {&a_.stateHidden, "_NET_WM_STATE_HIDDEN"},
      {&a_.stateFullscreen, "_NET_WM_STATE_FULLSCREEN"},
      {&a_.stateSkipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR"},
      {&a_.windowType, "_NET_WM_WINDOW_TYPE"},
      {&a_.typeDesktop, "_NET_WM_WINDOW_TYPE_DESKTOP"},
      {&a_.typeDock, "_NET_WM_WINDOW_TYPE_DOCK"},
      {&a_.typeToolbar, "_NET_WM_WINDOW_TYPE_TOOLBAR"},
      {&a_.typeMenu, "_NET_WM_WINDOW_TYPE_MENU"},
      {&a_.typeUtility, "_NET_WM_WINDOW_TYPE_UTILITY"},
      {&a_.typeSplash, "_NET_WM_WINDOW_TYPE_SPLASH"},
      {&a_.typeDropdown, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"},
      {&a_.typePopup, "_NET_WM_WINDOW_TYPE_POPUP_MENU"},
      {&a_.typeTooltip, "_NET_WM_WINDOW_TYPE_TOOLTIP"},
      {&a_.typeNotification, "_NET_WM_WINDOW_TYPE_NOTIFICATION"},
      {&a_.typeCombo, "_NET_WM_WINDOW_TYPE_COMBO"},
      {&a_.typeDnd, "_NET_WM_WINDOW_TYPE_DND"},
      {&a_.typeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
      {&a_.typeDialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
      {&a_.wmDesktop, "_NET_WM_DESKTOP"},
      {&a_.wmPid, "_NET_WM_PID"},
      {&a_.screensaverStatus, "_SCREENSAVER_STATUS"},
      {&a_.lock, "LOCK"},
  };
  std::vector<xcb_intern_atom_cookie_t> cookies;
  // All intern requests go out before any reply is read, so the whole table costs one round trip.
  for (const auto& [slot, name] : names)
    cookies.push_back(xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name));
  // The screen index is the position of root_ among the setup's roots, and it names the WM_Sn
  // selection. If no root matches, the number of roots is used.
  int screen = 0;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c_)); it.rem && it.data->root != root_;
       xcb_screen_next(&it))
    ++screen;
  const std::string selection = "WM_S" + std::to_string(screen);
  const auto selectionCookie =
      xcb_intern_atom(c_, 0, std::uint16_t(selection.size()), selection.c_str());
  // A failed intern stores NONE, which contains and the checks below treat as absent.
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    auto r = take<xcb_intern_atom_reply_t>(c_, xcb_intern_atom_reply, cookies[i]);
    *names[i].first = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  }
  auto r = take<xcb_intern_atom_reply_t>(c_, xcb_intern_atom_reply, selectionCookie);
  a_.wmSelection = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);

  // Client ids from X-Resource need version 1.2. Otherwise res_ stays false and ownerPid falls
  // back to _NET_WM_PID.
  if (xcb_get_extension_data(c_, &xcb_res_id) && xcb_get_extension_data(c_, &xcb_res_id)->present) {
    auto v = take<xcb_res_query_version_reply_t>(c_, xcb_res_query_version_reply,
                                                 xcb_res_query_version(c_, 1, 2));
    res_ = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
  }
  const auto* saver = xcb_get_extension_data(c_, &xcb_screensaver_id);
  saver_ = saver && saver->present;
}

bool X11DesktopObserver::ownWindow(xcb_window_t w) const {
  // Ids the server hands a client share its resource_id_base outside the resource_id_mask bits.
  // For example, with base 0x04000000 and mask 0x001FFFFF, window 0x04000123 matches. A zero mask
  // never matches.
  return idMask_ != 0 && (w & ~idMask_) == idBase_;
}

// Reads the two root replies, then sends the second-stage request. That is a selection-owner query
// when there is no check window, and otherwise the check window's own _NET_SUPPORTING_WM_CHECK.
// desktop stays ~0 when it is unknown.
X11DesktopObserver::DeskAsk X11DesktopObserver::askDesk(xcb_get_property_cookie_t check,
                                                        xcb_get_property_cookie_t desktop) {
  DeskAsk ask;
  const auto checkWin = values32(c_, check);
  const auto current = values32(c_, desktop);
  if (!current.empty()) ask.desk.desktop = current[0];
  // A window manager that died leaves its root properties behind; a live one keeps the
  // check window pointing at itself, or at least holds the manager selection: mutter started
  // again with --replace runs without the property, which its predecessor deleted on leaving.
  if (checkWin.empty() || checkWin[0] == XCB_WINDOW_NONE) {
    // If the selection atom failed to intern, no owner is asked and ewmh stays false.
    if (a_.wmSelection != XCB_ATOM_NONE) ask.owner = xcb_get_selection_owner(c_, a_.wmSelection);
    return ask;
  }
  ask.checkWin = checkWin[0];
  ask.self = askProperty(c_, checkWin[0], a_.supportingWmCheck, XCB_ATOM_WINDOW, 1);
  return ask;
}

// Reads whichever second-stage reply askDesk queued and resets it, so a DeskAsk is finished only
// once. With nothing queued, ewmh stays false.
X11DesktopObserver::Desk X11DesktopObserver::finishDesk(DeskAsk& ask) {
  if (ask.owner) {
    auto owner =
        take<xcb_get_selection_owner_reply_t>(c_, xcb_get_selection_owner_reply, *ask.owner);
    ask.owner.reset();
    ask.desk.ewmh = owner && owner->owner != XCB_WINDOW_NONE;
  }
  if (!ask.self) return ask.desk;
  const auto self = values32(c_, *ask.self);
  ask.self.reset();
  // The manager counts as live only when the check window names itself, the same id the root
  // pointed to.
  ask.desk.ewmh = !self.empty() && self[0] == ask.checkWin;
  return ask.desk;
}

// For callers with nothing to send between the two stages.
X11DesktopObserver::Desk X11DesktopObserver::readDesk(xcb_get_property_cookie_t check,
                                                      xcb_get_property_cookie_t desktop) {
  DeskAsk ask = askDesk(check, desktop);
  return finishDesk(ask);
}

std::optional<std::uint32_t> X11DesktopObserver::ownerPid(Probe& p) {
  // The pid reported by the server is preferred. _NET_WM_PID is used only when X-Resource is
  // unavailable. If res_ is true but the query gave no pid, no pid is returned, and a pid of 0 is
  // never used.
  if (p.resPid) return p.resPid;
  if (!res_ && !p.netPid.empty() && p.netPid[0] != 0) return p.netPid[0];
  return std::nullopt;
}

// The order is: the process name, then the class part of WM_CLASS, then the instance part.
std::string X11DesktopObserver::executableName(Probe& p) {
  if (auto pid = ownerPid(p)) {
    std::string name = processName(*pid);
    if (!name.empty()) return name;
  }
  // WM_CLASS holds two NUL-terminated strings, instance then class; the class names the program.
  const std::string& cls = p.wmClass;
  const auto cut = cls.find('\0');
  // Examples: "xterm\0XTerm\0" gives "XTerm", "xterm\0" gives "xterm", and text with no NUL is
  // returned whole.
  if (cut != std::string::npos && cut + 1 < cls.size()) {
    std::string second = cls.substr(cut + 1);
    second.erase(std::find(second.begin(), second.end(), '\0'), second.end());
    if (!second.empty()) return second;
  }
  return cls.substr(0, cut);
}

std::optional<Candidate> X11DesktopObserver::ordinary(Probe& p, const Desk& desk,
                                                      const std::vector<Monitor>& monitors) {
  // These two tests need no reply, so windows that fail them are never collected.
  if (p.w == XCB_WINDOW_NONE || ownWindow(p.w)) return std::nullopt;
  p.collect(c_);
  // Gone, unmapped (minimized or on another desktop in most window managers) or hidden.
  if (!p.alive || !p.viewable || contains(p.states, a_.stateHidden)) return std::nullopt;
  // Drops windows that belong to this process by pid, in addition to the id test above.
  if (auto pid = ownerPid(p); pid && pid_t(*pid) == ownPid_) return std::nullopt;
  if (contains(p.types, a_.typeDesktop) || contains(p.types, a_.typeDock)) return std::nullopt;
  // A window desktop of 0xFFFFFFFF means all desktops. An unknown current desktop (~0) lets every
  // window through.
  if (!p.desktop.empty() && p.desktop[0] != 0xFFFFFFFFu && desk.desktop != ~0u &&
      p.desktop[0] != desk.desktop)
    return std::nullopt;
  if (!p.haveFrame) return std::nullopt;
  // Runs only without _NET_FRAME_EXTENTS, at the cost of extra round trips for each level climbed.
  if (!p.haveExtents) frameFromAncestor(p);
  // The scale is taken at the centre of the frame.
  const double scale = scaleAt(monitors, (p.left + p.right) / 2, (p.top + p.bottom) / 2);
  auto c = observe::candidateFromFrame(p.w, {p.left, p.top, p.right, p.bottom}, scale);
  // A null result from candidateFromFrame drops the window.
  if (!c) return std::nullopt;
  c->exe = executableName(p);
  c->fullscreenHint = contains(p.states, a_.stateFullscreen);
  return c;
}

// A manager that frames windows without saying how wide its decorations are: the frame is
// the window's ancestor just below the root. Asked only then, one exchange per level.
void X11DesktopObserver::frameFromAncestor(Probe& p) {
  xcb_window_t w = p.w;
  // Climbs at most 8 levels. If the root is not reached by then, the last parent seen is used
  // anyway.
  for (int depth = 0; depth < 8; ++depth) {
    auto tree = take<xcb_query_tree_reply_t>(c_, xcb_query_tree_reply, xcb_query_tree(c_, w));
    // A failed query or a missing parent leaves the client's own frame unchanged.
    if (!tree || tree->parent == XCB_WINDOW_NONE) return;
    if (tree->parent == tree->root) break;
    w = tree->parent;
  }
  // If w is unchanged, the client is itself a child of the root, and its own frame stands.
  if (w == p.w) return;
  auto g = take<xcb_get_geometry_reply_t>(c_, xcb_get_geometry_reply, xcb_get_geometry(c_, w));
  if (!g) return;
  const double border = g->border_width;
  // A root child's x and y are root coordinates, and the border is counted on both sides. For
  // example, x=10, width 800 and border 1 give right 812.
  p.left = g->x;
  p.top = g->y;
  p.right = g->x + g->width + 2 * border;
  p.bottom = g->y + g->height + 2 * border;
}

bool X11DesktopObserver::isToolWindow(Probe& p) {
  p.collect(c_);
  // Skip-taskbar makes any window a tool window. Otherwise, for example, types [UTILITY, NORMAL]
  // give a tool window and [NORMAL, UTILITY] do not. Unknown types are passed over, and if no type
  // is known the window is not a tool window.
  if (contains(p.states, a_.stateSkipTaskbar)) return true;
  // The first type the window names that we know decides.
  const xcb_atom_t tools[] = {a_.typeToolbar,  a_.typeMenu,  a_.typeUtility, a_.typeSplash,
                              a_.typeDropdown, a_.typePopup, a_.typeTooltip, a_.typeNotification,
                              a_.typeCombo,    a_.typeDnd};
  for (std::uint32_t t : p.types) {
    // Skips NONE entries, which would otherwise match an un-interned atom in tools.
    if (t == XCB_ATOM_NONE) continue;
    if (std::find(std::begin(tools), std::end(tools), t) != std::end(tools)) return true;
    if (t == a_.typeNormal || t == a_.typeDialog || t == a_.typeDesktop || t == a_.typeDock)
      return false;
  }
  return false;
}

void X11DesktopObserver::reuseRootWhile(std::function<std::uint64_t()> rootChanges) {
  // Installing a counter drops any cached answers, since they were taken without it.
  rootChanges_ = std::move(rootChanges);
  rootAnswers_.reset();
}

std::optional<WindowInfo> X11DesktopObserver::frontWindow() {
  if (!c_) return std::nullopt;
  Probe p;
  Desk desk;
  // A flag and a plain count, not an optional: GCC warns the optional may be uninitialised.
  const bool counted = bool(rootChanges_);
  const std::uint64_t changes = counted ? rootChanges_() : 0;
  // Reuse needs the same count and fewer than kRootReuses uses. Fresh answers start at 0, uses
  // then runs from 1 to 11 on reuse, and the 12th call after them asks afresh.
  if (counted && rootAnswers_ && rootAnswers_->changes == changes &&
      ++rootAnswers_->uses < kRootReuses) {
    desk = rootAnswers_->desk;
    // A cached NONE active window sends nothing, so p.sent stays false and the call returns no
    // window.
    if (rootAnswers_->active != XCB_WINDOW_NONE) {
      p.w = rootAnswers_->active;
      p.send(c_, root_, a_, res_);
    }
  } else {
    // Three root properties go out together. The active window's reply is read first, and askDesk
    // reads the other two.
    auto active = askProperty(c_, root_, a_.activeWindow, XCB_ATOM_WINDOW, 1);
    auto check = askProperty(c_, root_, a_.supportingWmCheck, XCB_ATOM_WINDOW, 1);
    auto current = askProperty(c_, root_, a_.currentDesktop, XCB_ATOM_CARDINAL, 1);
    const auto activeWin = values32(c_, active);
    DeskAsk ask = askDesk(check, current);
    // The manager's self-check and the active window's questions share one exchange.
    if (!activeWin.empty() && activeWin[0] != XCB_WINDOW_NONE && !ownWindow(activeWin[0])) {
      p.w = activeWin[0];
      p.send(c_, root_, a_, res_);
    }
    desk = finishDesk(ask);
    // Counted before the questions went out: a change meanwhile only makes the next call ask.
    if (counted) rootAnswers_ = RootAnswers{changes, 0, p.w, desk};
  }
  // If there is no live manager or no window to ask about, any queued replies are dropped and
  // there is no answer.
  if (!desk.ewmh || !p.sent) {
    p.discard(c_);
    return std::nullopt;
  }
  // Monitors are fetched only after the cheap tests pass, and the list is empty when no source was
  // given.
  const auto monitors = monitors_ ? monitors_() : std::vector<Monitor>{};
  auto c = ordinary(p, desk, monitors);
  // This catches a probe whose filter returned before collect ran.
  p.discard(c_);
  if (!c) return std::nullopt;
  return observe::classify(*c, monitors);
}

std::vector<WindowInfo> X11DesktopObserver::windowList() {
  if (!c_) return {};
  auto stacking = askProperty(c_, root_, a_.clientListStacking, XCB_ATOM_WINDOW, kMaxStacking);
  auto check = askProperty(c_, root_, a_.supportingWmCheck, XCB_ATOM_WINDOW, 1);
  auto current = askProperty(c_, root_, a_.currentDesktop, XCB_ATOM_CARDINAL, 1);
  auto bottomToTop = values32(c_, stacking);
  // Without a live manager the root properties may be stale, so nothing is listed.
  const Desk desk = readDesk(check, current);
  if (!desk.ewmh) return {};
  // An empty stacking list, whether missing or unread, falls back to ordering the client list by
  // frames.
  if (bottomToTop.empty()) bottomToTop = clientsByFrames();
  // The lists run bottom to top, so the order is reversed for the front-to-back walk.
  std::vector<xcb_window_t> order(bottomToTop.rbegin(), bottomToTop.rend());
  return examine(order);
}

// A manager without a stacking list: its client list in the server's order of the frames
// (the root's children, bottom to top) that hold the clients.
std::vector<std::uint32_t> X11DesktopObserver::clientsByFrames() {
  const xcb_atom_t clientList = a_.clientList;
  if (clientList == XCB_ATOM_NONE) return {};
  // The client list and the root tree go out before either reply is read.
  auto listAsk = askProperty(c_, root_, clientList, XCB_ATOM_WINDOW, kMaxStacking);
  auto rootTree = xcb_query_tree(c_, root_);
  const std::vector<std::uint32_t> clients = values32(c_, listAsk);
  auto tree = take<xcb_query_tree_reply_t>(c_, xcb_query_tree_reply, rootTree);
  if (clients.empty() || !tree) return {};
  // Each client's ancestor just below the root, one level of all of them per exchange.
  std::vector<xcb_window_t> top(clients.begin(), clients.end());
  std::vector<bool> done(clients.size(), false);
  // Each round sends one QueryTree for every unfinished client and then reads them all. There are
  // at most 8 rounds.
  for (int depth = 0; depth < 8; ++depth) {
    std::vector<xcb_query_tree_cookie_t> asks;
    for (std::size_t i = 0; i < top.size(); ++i)
      asks.push_back(done[i] ? xcb_query_tree_cookie_t{} : xcb_query_tree(c_, top[i]));
    bool more = false;
    for (std::size_t i = 0; i < top.size(); ++i) {
      if (done[i]) continue;
      auto up = take<xcb_query_tree_reply_t>(c_, xcb_query_tree_reply, asks[i]);
      // A client stops at the root's child, or where its query failed, keeping the last window
      // reached.
      if (!up || up->parent == XCB_WINDOW_NONE || up->parent == root_) {
        done[i] = true;
        continue;
      }
      top[i] = up->parent;
      more = true;
    }
    if (!more) break;
  }
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  std::vector<std::uint32_t> out;
  // The root's children run bottom to top, so out keeps that order. A client whose top ancestor is
  // not a root child is left out. Clients sharing a frame appear in client-list order.
  for (int k = 0; k < count; ++k)
    for (std::size_t i = 0; i < clients.size(); ++i)
      if (top[i] == kids[k]) out.push_back(clients[i]);
  return out;
}

std::vector<WindowInfo> X11DesktopObserver::examine(const std::vector<xcb_window_t>& windows) {
  if (!c_) return {};
  // None would end the walk early; it is no window anyway.
  std::vector<xcb_window_t> frontToBack;
  frontToBack.reserve(windows.size());
  for (xcb_window_t w : windows)
    if (w != XCB_WINDOW_NONE) frontToBack.push_back(w);
  // At most kMaxExamined windows are looked at, after the NONE entries are removed.
  const std::size_t n = std::min<std::size_t>(frontToBack.size(), observe::kMaxExamined);
  auto check = askProperty(c_, root_, a_.supportingWmCheck, XCB_ATOM_WINDOW, 1);
  auto current = askProperty(c_, root_, a_.currentDesktop, XCB_ATOM_CARDINAL, 1);
  Desk desk = readDesk(check, current);
  const auto monitors = monitors_ ? monitors_() : std::vector<Monitor>{};

  // probeAt sends probes lazily, in kBatch runs from the index asked. For example, a walk that
  // stops on the third window has sent only the first 32.
  std::vector<Probe> probes(n);
  std::size_t sentUpTo = 0, cur = 0;
  auto probeAt = [&](std::size_t i) -> Probe& {
    if (i >= sentUpTo) {
      const std::size_t end = std::min(n, i + kBatch);
      for (; sentUpTo < end; ++sentUpTo) {
        probes[sentUpTo].w = frontToBack[sentUpTo];
        probes[sentUpTo].send(c_, root_, a_, res_);
      }
    }
    return probes[i];
  };
  observe::ListWalk walk;
  // first and next ignore their argument and keep their place in cur. A return of 0 ends the walk.
  walk.first = [&]() -> std::uint64_t {
    cur = 0;
    return n ? frontToBack[0] : 0;
  };
  walk.next = [&](std::uint64_t) -> std::uint64_t { return ++cur < n ? frontToBack[cur] : 0; };
  // Both callbacks use probeAt(cur), the window the walk last returned. A window with one of this
  // client's ids is never a tool window.
  walk.isToolWindow = [&](std::uint64_t w) { return !ownWindow(w) && isToolWindow(probeAt(cur)); };
  walk.test = [&](std::uint64_t) { return ordinary(probeAt(cur), desk, monitors); };
  auto out = observe::walkWindowList(walk, monitors);
  // Probes past sentUpTo were never sent, so only the sent ones need their unread replies dropped.
  for (std::size_t i = 0; i < sentUpTo; ++i) probes[i].discard(c_);
  return out;
}

bool X11DesktopObserver::foregroundBusy() {
  // X11 has no notification state to ask; only the front window's full-screen flag counts.
  return observe::foregroundBusy(std::nullopt, frontWindow());
}

bool X11DesktopObserver::screenLocked() {
  if (!c_) return false;
  // _SCREENSAVER_STATUS is read as up to three integers. A first value equal to the LOCK atom
  // means the screen is locked.
  auto status = askProperty(c_, root_, a_.screensaverStatus, XCB_ATOM_INTEGER, 3);
  // The tree and root geometry requests go out together with the status request, so the fallback
  // costs no extra round trip.
  auto treeCookie = xcb_query_tree(c_, root_);
  auto rootCookie = xcb_get_geometry(c_, root_);
  const auto saverStatus = values32(c_, status);
  if (!saverStatus.empty() && a_.lock != XCB_ATOM_NONE && saverStatus[0] == a_.lock) {
    // An unread reply would stay queued on the shared connection for good.
    xcb_discard_reply(c_, treeCookie.sequence);
    xcb_discard_reply(c_, rootCookie.sequence);
    return true;
  }

  auto tree = take<xcb_query_tree_reply_t>(c_, xcb_query_tree_reply, treeCookie);
  auto rootGeom = take<xcb_get_geometry_reply_t>(c_, xcb_get_geometry_reply, rootCookie);
  // Without the tree nothing can be told, so the screen counts as unlocked.
  if (!tree) return false;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  // A lock screen is the top-most mapped window that shows on the screen and belongs to a
  // screen locker. Window managers and compositors keep windows of their own above all others
  // (xfwm4 a tiny one far outside the screen, input-only helpers): those show nothing.
  std::vector<xcb_window_t> order;
  // Children come bottom to top, so walking from the end gives the top window first. Windows with
  // this client's ids are skipped.
  for (int i = count - 1; i >= 0 && order.size() < kLockScanDepth; --i)
    if (!ownWindow(kids[i])) order.push_back(kids[i]);
  auto onScreen = [&](const xcb_get_geometry_reply_t* g) {
    // A missing geometry reply fails. Without the root's geometry, any reply counts as on screen.
    if (!g || !rootGeom) return bool(g);
    const int right = g->x + g->width + 2 * g->border_width,
              bottom = g->y + g->height + 2 * g->border_width;
    // For example, on a 1920x1080 root, a window at x=-20 with width 10 ends at -10 and does not
    // show.
    return right > 0 && bottom > 0 && g->x < rootGeom->width && g->y < rootGeom->height;
  };
  // Asked a few at a time from the top: the window that shows is nearly always among the first.
  struct Ask {
    xcb_get_window_attributes_cookie_t attrs;
    xcb_get_geometry_cookie_t geom;
  };
  std::optional<xcb_window_t> top;
  for (std::size_t from = 0; from < order.size() && !top; from += kLockBatch) {
    const std::size_t to = std::min(order.size(), from + kLockBatch);
    std::vector<Ask> asks;
    for (std::size_t i = from; i < to; ++i)
      asks.push_back({xcb_get_window_attributes(c_, order[i]), xcb_get_geometry(c_, order[i])});
    for (std::size_t i = from; i < to; ++i) {
      const Ask& a = asks[i - from];
      // Once a window is found, the rest of this batch's replies are dropped rather than left
      // queued, and no further batch is sent.
      if (top) {
        xcb_discard_reply(c_, a.attrs.sequence);
        xcb_discard_reply(c_, a.geom.sequence);
        continue;
      }
      auto attrs =
          take<xcb_get_window_attributes_reply_t>(c_, xcb_get_window_attributes_reply, a.attrs);
      auto geom = take<xcb_get_geometry_reply_t>(c_, xcb_get_geometry_reply, a.geom);
      if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      // Input-only windows draw nothing.
      if (attrs->_class == XCB_WINDOW_CLASS_INPUT_ONLY || !onScreen(geom.get())) continue;
      top = order[i];
    }
  }
  if (!top) return false;
  // Looked at afresh every kRootReuses checks all the same: an id can be used again.
  if (lastTop_ && lastTop_->w == *top && ++lastTop_->uses < kRootReuses) return lastTop_->locker;
  // A window not seen last time is probed in full, and its process name, or else WM_CLASS,
  // decides.
  Probe p;
  p.w = *top;
  p.send(c_, root_, a_, res_);
  p.collect(c_);
  const bool locked = observe::isScreenLockerName(executableName(p));
  // uses restarts at 0, which gives the same 11 reuses as the root cache.
  lastTop_ = TopAnswer{*top, locked, 0};
  return locked;
}

double X11DesktopObserver::userIdleSeconds() {
  // Returns 0 without a connection or the screen-saver extension, and also when the query fails.
  // For example, 90500 ms gives 90.5.
  if (!c_ || !saver_) return 0;
  auto info = take<xcb_screensaver_query_info_reply_t>(c_, xcb_screensaver_query_info_reply,
                                                       xcb_screensaver_query_info(c_, root_));
  return info ? info->ms_since_user_input / 1000.0 : 0;
}

std::unique_ptr<DesktopObserver> makeDesktopObserver() {
  // The questions go over the quiet connection: their answers need no ordering with Qt's
  // events, and there they wake only the asking thread.
  const x11::Session shared = x11::session();
  const x11::Session quiet = x11::quietSession();
  // Without a usable quiet connection, a null observer answers instead.
  if (!quiet.conn || xcb_connection_has_error(quiet.conn))
    return std::make_unique<NullDesktopObserver>();
  // The shared connection's setup supplies the id range that marks this process's own windows.
  auto obs = std::make_unique<X11DesktopObserver>(quiet.conn, quiet.root, currentMonitors,
                                                  ::getpid(), shared.conn);
  // frontWindow caches root answers only when root changes can be watched. Otherwise it asks every
  // time.
  if (x11::watchRoot(quiet)) {
    // Only the properties whose answers the observer keeps.
    const xcb_atom_t active = x11::atom(quiet, "_NET_ACTIVE_WINDOW"),
                     check = x11::atom(quiet, "_NET_SUPPORTING_WM_CHECK"),
                     desktop = x11::atom(quiet, "_NET_CURRENT_DESKTOP");
    obs->reuseRootWhile([quiet, active, check, desktop] {
      // A missing count reads as 0, which matches an earlier 0 and so allows reuse up to the
      // limit. The lambda captures the session and atoms by value.
      return x11::rootChanges(quiet, {active, check, desktop}).value_or(0);
    });
  }
  return obs;
}

}  // namespace kv
