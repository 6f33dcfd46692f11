// Window-manager hints through EWMH: sticky on every desktop, above the others without
// activation, and whether the active window of another program is full screen.

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "native/windows/geometry.h"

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

// The window manager confirms every move with a synthetic ConfigureNotify in root coordinates.
class MoveEchoFilter final : public QAbstractNativeEventFilter {
 public:
  void add(QWidget* w) {
    for (const auto& known : windows_)
      if (known == w) return;
    windows_.erase(std::remove(windows_.begin(), windows_.end(), nullptr), windows_.end());
    windows_.emplace_back(w);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    // Only the manager's notices carry root coordinates; the server's own are left to Qt.
    if (e->response_type != (XCB_CONFIGURE_NOTIFY | 0x80)) return false;
    const auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
    for (const auto& w : windows_) {
      if (w && w->internalWinId() && xcb_window_t(w->internalWinId()) == c->window)
        return repeatsKnown(w, *c);
    }
    return false;
  }

 private:
  static bool repeatsKnown(const QWidget* w, const xcb_configure_notify_event_t& c) {
    const QScreen* s = w->screen();
    if (!s) return false;
    const PhysRect r =
        qtRectToPhysical(w->geometry(), s->geometry().topLeft(), s->devicePixelRatio());
    return std::lround(r.x) == c.x && std::lround(r.y) == c.y && std::lround(r.w) == c.width &&
           std::lround(r.h) == c.height;
  }

  std::vector<QPointer<QWidget>> windows_;
};

}  // namespace

void skipMoveEchoes(QWidget* w) {
  if (!w || !qGuiApp || !x11::session().conn) return;
  static MoveEchoFilter* filter = [] {
    auto* f = new MoveEchoFilter;  // lives as long as the application
    qGuiApp->installNativeEventFilter(f);
    return f;
  }();
  filter->add(w);
}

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
  const x11::Session s = x11::quietSession();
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
