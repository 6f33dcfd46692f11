// Window-manager hints through EWMH: sticky on every desktop, above the others without
// activation, and whether the active window of another program is full screen.

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <vector>

#include "native/windows/desktop_hints.h"
#include "native/windows/x11/xcb_session.h"

namespace kv::desktop {

namespace {

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr uint32_t kStateAdd = 1;
constexpr uint32_t kFromApplication = 1;

std::vector<uint32_t> readCardinals(const x11::Session& s, xcb_window_t w, xcb_atom_t prop,
                                    xcb_atom_t type) {
  std::vector<uint32_t> out;
  if (!prop) return out;
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(s.conn, xcb_get_property(s.conn, 0, w, prop, type, 0, 64), nullptr);
  if (!r) return out;
  if (r->format == 32) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
    out.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return out;
}

bool ours(xcb_window_t w) {
  for (const QWindow* t : QGuiApplication::topLevelWindows()) {
    if (t->handle() && xcb_window_t(t->winId()) == w) return true;
  }
  return false;
}

}  // namespace

bool showOnAllDesktops(QWidget* w) {
  const x11::Session s = x11::session();
  if (!s.conn || !w) return false;
  const auto win = xcb_window_t(w->winId());
  const xcb_atom_t desktop = x11::atom(s, "_NET_WM_DESKTOP");
  if (!desktop) return false;
  // An unmapped window carries the wish as a property; a mapped one must ask the manager.
  if (!w->isVisible()) {
    xcb_change_property(s.conn, XCB_PROP_MODE_REPLACE, win, desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &kAllDesktops);
  } else {
    x11::sendToRoot(s, win, desktop, {kAllDesktops, kFromApplication});
    x11::sendToRoot(s, win, x11::atom(s, "_NET_WM_STATE"),
                    {kStateAdd, x11::atom(s, "_NET_WM_STATE_STICKY"), 0, kFromApplication});
  }
  xcb_flush(s.conn);
  return true;
}

bool keepAbove(QWidget* w) {
  const x11::Session s = x11::session();
  if (!s.conn || !w || !w->isVisible()) return false;
  const auto win = xcb_window_t(w->winId());
  // The above layer, then a plain restack request: neither changes the input focus.
  x11::sendToRoot(s, win, x11::atom(s, "_NET_WM_STATE"),
                  {kStateAdd, x11::atom(s, "_NET_WM_STATE_ABOVE"), 0, kFromApplication});
  const uint32_t mode = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(s.conn, win, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
  xcb_flush(s.conn);
  return true;
}

bool fullscreenInFront() {
  const x11::Session s = x11::session();
  if (!s.conn) return false;
  const auto active = readCardinals(s, s.root, x11::atom(s, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  if (active.empty() || active[0] == 0 || ours(active[0])) return false;
  const xcb_atom_t fullscreen = x11::atom(s, "_NET_WM_STATE_FULLSCREEN");
  for (uint32_t a : readCardinals(s, active[0], x11::atom(s, "_NET_WM_STATE"), XCB_ATOM_ATOM)) {
    if (fullscreen && a == fullscreen) return true;
  }
  return false;
}

}  // namespace kv::desktop
