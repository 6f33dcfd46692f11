// Window-manager hints through EWMH: sticky on every desktop, above the others without
// activation, and whether the active window of another program is full screen.

#include <qpa/qplatformscreen.h>

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "native/windows/desktop_hints.h"
#include "native/windows/geometry.h"
#include "native/windows/x11/quiet_moves.h"
#include "native/windows/x11/struts.h"
#include "native/windows/x11/xcb_session.h"

#if KV_QUIET_MOVES
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>
#endif

#include <xcb/shape.h>

namespace kv::desktop {

namespace {

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr uint32_t kStateAdd = 1;
constexpr uint32_t kFromApplication = 1;

std::vector<uint32_t> readCardinals(const x11::Session& s, xcb_window_t w, xcb_atom_t prop,
                                    xcb_atom_t type) {
  if (!prop) return {};
  return x11::values32(s.conn, xcb_get_property(s.conn, 0, w, prop, type, 0, 64));
}

// Made with transparentWindowFlags(): no manager frames, places or stacks it.
bool unmanaged(const QWidget* w) {
  return w->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
}

bool ours(xcb_window_t w) {
  for (const QWindow* t : QGuiApplication::topLevelWindows()) {
    if (t->handle() && xcb_window_t(t->winId()) == w) return true;
  }
  return false;
}

#if KV_QUIET_MOVES

// The window manager confirms every move with a synthetic ConfigureNotify in root coordinates.
class MoveEchoFilter final : public QAbstractNativeEventFilter {
 public:
  void add(QWidget* w) {
    for (const auto& known : windows_)
      if (known.w == w) return;
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [](const Watched& k) { return k.w.isNull(); }),
                   windows_.end());
    windows_.push_back(Watched{w});
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    // Only the manager's notices carry root coordinates; the server's own are left to Qt.
    if (e->response_type != (XCB_CONFIGURE_NOTIFY | 0x80)) return false;
    const auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
    for (Watched& k : windows_) {
      if (!k.w || !k.w->internalWinId() || xcb_window_t(k.w->internalWinId()) != c->window)
        continue;
      // Qt applies a notice only once it has read all that came with it. Until then its
      // geometry is not yet what the notice let through says, so a later notice that
      // matches it repeats nothing: it must reach Qt too, or Qt would be left behind.
      if (!k.letThrough && repeatsKnown(k.w, *c)) return true;
      if (!k.letThrough) {
        k.letThrough = true;
        QTimer::singleShot(0, k.w, [this, w = k.w] {
          for (Watched& other : windows_)
            if (other.w == w) other.letThrough = false;
        });
      }
      return false;
    }
    return false;
  }

 private:
  struct Watched {
    QPointer<QWidget> w;
    bool letThrough = false;  // a notice went to Qt since the event loop last came round
  };

  static bool repeatsKnown(const QWidget* w, const xcb_configure_notify_event_t& c) {
    const QScreen* s = w->screen();
    if (!s) return false;
    const PhysRect r =
        qtRectToPhysical(w->geometry(), s->geometry().topLeft(), s->devicePixelRatio());
    return std::lround(r.x) == c.x && std::lround(r.y) == c.y && std::lround(r.w) == c.width &&
           std::lround(r.h) == c.height;
  }

  std::vector<Watched> windows_;
};

// Even dropped, each of the manager's confirmations wakes Qt's reader thread and then the
// main thread, about 30 times a second while the pet walks, to say what Qt was told already.
// During a run of quiet moves Qt's connection stops listening to the window's structure
// notices; it listens again a moment after the last move, or when the window is shown or
// hidden.
class StructureMute final : public QObject {
 public:
  static constexpr int kHearAgainMs = 300;

  // Qt follows a window's mapping through its notices (whether it is mapped, exposed, may
  // take the focus). Show comes before the window is mapped, Hide after it is unmapped.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show || e->type() == QEvent::Hide) hear(static_cast<QWidget*>(o));
    return false;
  }

  void moving(const x11::Session& s, QWidget* w, xcb_window_t win) {
    for (Muted& m : muted_) {
      if (m.w == w && m.win == win && m.timer) return m.timer->start(kHearAgainMs);
    }
    hear(w);  // a stale entry of a window made anew
    std::erase_if(muted_, [](const Muted& m) { return m.w.isNull(); });
    // Qt's own selection on its connection, given back unchanged.
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(s.conn, xcb_get_window_attributes(s.conn, win), nullptr);
    if (!a) return;
    const uint32_t mask = a->your_event_mask;
    std::free(a);
    if (!(mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY)) return;
    const uint32_t deaf = mask & ~uint32_t(XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    xcb_change_window_attributes(s.conn, win, XCB_CW_EVENT_MASK, &deaf);
    w->installEventFilter(this);
    auto* timer = new QTimer(w);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, w, [this, w] { hear(w); });
    timer->start(kHearAgainMs);
    muted_.push_back(Muted{w, win, mask, timer});
  }

  void hear(QWidget* w) {
    for (auto it = muted_.begin(); it != muted_.end(); ++it) {
      if (it->w != w) continue;
      const x11::Session s = x11::session();
      if (s.conn && w && xcb_window_t(w->internalWinId()) == it->win) {
        xcb_change_window_attributes(s.conn, it->win, XCB_CW_EVENT_MASK, &it->mask);
        xcb_flush(s.conn);
      }
      if (it->timer) it->timer->deleteLater();
      if (w) w->removeEventFilter(this);
      muted_.erase(it);
      return;
    }
  }

 private:
  struct Muted {
    QPointer<QWidget> w;
    xcb_window_t win;
    uint32_t mask;
    QPointer<QTimer> timer;
  };
  std::vector<Muted> muted_;
};

StructureMute& structureMute() {
  static auto* mute = new StructureMute;  // lives as long as the application
  return *mute;
}

#endif  // KV_QUIET_MOVES

bool quietMoves = KV_QUIET_MOVES;
bool muteNotices_ = KV_QUIET_MOVES;

}  // namespace

void usePlatformMoves(bool on, bool muteNotices) {
  quietMoves = KV_QUIET_MOVES && on;
  muteNotices_ = quietMoves && muteNotices;
}

#if KV_QUIET_MOVES

void hearStructure(QWidget* w) {
  if (w) structureMute().hear(w);
}

void skipMoveEchoes(QWidget* w) {
  if (!w || !qGuiApp || !x11::session().conn) return;
  static MoveEchoFilter* filter = [] {
    auto* f = new MoveEchoFilter;  // lives as long as the application
    qGuiApp->installNativeEventFilter(f);
    return f;
  }();
  filter->add(w);
}

bool moveQuietly(QWidget* w, int x, int y) {
  const x11::Session s = x11::session();
  if (!quietMoves) return false;
  // Until Qt has placed the window itself, its hints to the manager carry no position.
  if (!s.conn || !w || !w->isVisible() || !w->testAttribute(Qt::WA_Moved)) return false;
  QWindow* h = w->windowHandle();
  QPlatformWindow* p = h ? h->handle() : nullptr;
  const QPlatformScreen* screen = p ? p->screen() : nullptr;
  if (!screen || !h->frameMargins().isNull()) return false;
  const QRect to(QPoint(x, y), p->geometry().size());
  // A move onto another screen is Qt's to make: it may change the scale.
  if (!screen->geometry().contains(to.center())) return false;
  // Qt's own move also rewrites the size hints with the new position every time, which
  // the manager and Qt itself are told of: two more wake-ups per move while walking.
  const auto win = xcb_window_t(w->winId());
  if (muteNotices_) structureMute().moving(s, w, win);
  const uint32_t values[] = {uint32_t(x), uint32_t(y)};
  xcb_configure_window(s.conn, win, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  xcb_flush(s.conn);
  // Told synchronously, as the manager's echo would have told it: Qt's geometry (and the
  // echo filter's idea of a repeat) is right before this returns.
  QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(h, to);
  return true;
}

#else

void hearStructure(QWidget*) {}
void skipMoveEchoes(QWidget*) {}
bool moveQuietly(QWidget*, int, int) { return false; }

#endif  // KV_QUIET_MOVES

#if KV_QUIET_MOVES
// Qt scales a window without a manager a second time when it changes screens to one of
// another scale while it is being moved (its size in the server's pixels doubles): a window
// of fixed size gets its size in the server's pixels back.
void keepNativeSize(QWidget* w) {
  if (!w || !unmanaged(w) || w->minimumSize() != w->maximumSize()) return;
  QWindow* h = w->windowHandle();
  QPlatformWindow* p = h ? h->handle() : nullptr;
  if (!p) return;
  const QSize want = (QSizeF(w->size()) * h->devicePixelRatio()).toSize();
  const QRect native = p->geometry();
  if (native.size() != want) p->setGeometry(QRect(native.topLeft(), want));
}
#else
void keepNativeSize(QWidget*) {}
#endif

bool placeWindow(QWidget* w, int x, int y) {
  keepNativeSize(w);
  if (!quietMoves) return false;
  skipMoveEchoes(w);
  return moveQuietly(w, x, y);
}

// Qt's own move is confirmed by the manager, and Qt must hear where it put the window.
void beforeQtChanges(QWidget* w) { hearStructure(w); }

namespace {

constexpr uint32_t kMaxClients = 4096;

// The panels' struts, read again only when the manager's client list or work area changed
// (a panel that reserves more or less makes the manager publish a new work area). Nullopt
// without a window manager's client list: then the server's one work area is all there is.
struct Panels {
  std::vector<x11::Strut> struts;
  // The root's one work area is what the struts leave of the root. Managers with panels of
  // their own (fluxbox's toolbar, icewm's taskbar) reserve room no client strut shows.
  bool explainWorkArea = true;
};

std::optional<Panels> panelStruts() {
  const x11::Session q = x11::quietSession();
  if (!q.conn) return std::nullopt;
  const xcb_atom_t clientList = x11::atom(q, "_NET_CLIENT_LIST"),
                   workArea = x11::atom(q, "_NET_WORKAREA"),
                   partial = x11::atom(q, "_NET_WM_STRUT_PARTIAL"),
                   plain = x11::atom(q, "_NET_WM_STRUT");
  static std::optional<std::pair<quint64, std::optional<Panels>>> known;
  const std::optional<quint64> changes = x11::rootChanges(q, {clientList, workArea});
  if (changes && known && known->first == *changes) return known->second;
  std::optional<Panels> out;
  const auto workAsk = xcb_get_property(q.conn, 0, q.root, workArea, XCB_ATOM_CARDINAL, 0, 4);
  const auto rootAsk = xcb_get_geometry(q.conn, q.root);
  const std::vector<uint32_t> clients = x11::values32(
      q.conn, xcb_get_property(q.conn, 0, q.root, clientList, XCB_ATOM_WINDOW, 0, kMaxClients));
  if (!clients.empty()) {
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> asks;
    for (uint32_t w : clients)
      asks.emplace_back(xcb_get_property(q.conn, 0, w, partial, XCB_ATOM_CARDINAL, 0, 12),
                        xcb_get_property(q.conn, 0, w, plain, XCB_ATOM_CARDINAL, 0, 4));
    out.emplace();
    for (const auto& [partialAsk, plainAsk] : asks) {
      const std::vector<uint32_t> p = x11::values32(q.conn, partialAsk);
      const std::vector<uint32_t> f = x11::values32(q.conn, plainAsk);
      if (p.size() == 12) {
        x11::Strut st;
        std::copy(p.begin(), p.end(), st.begin());
        out->struts.push_back(st);
      } else if (f.size() == 4) {
        out->struts.push_back(x11::fullStrut(f[0], f[1], f[2], f[3]));
      }
    }
  }
  const std::vector<uint32_t> work = x11::values32(q.conn, workAsk);
  if (auto* g = xcb_get_geometry_reply(q.conn, rootAsk, nullptr)) {
    if (out && work.size() == 4) {
      const PhysRect root{0, 0, double(g->width), double(g->height)};
      const PhysRect left = x11::workFromStruts(root, root.w, root.h, out->struts);
      out->explainWorkArea =
          left.x == work[0] && left.y == work[1] && left.w == work[2] && left.h == work[3];
    }
    std::free(g);
  }
  if (changes) known = std::make_pair(*changes, out);
  return out;
}

}  // namespace

std::optional<ScreenPixels> screenPixels(const QScreen* s) {
  // The platform screen keeps the server's own pixels; QScreen rounds them to logical ones.
  const QPlatformScreen* p = s ? s->handle() : nullptr;
  if (!p) return std::nullopt;
  auto phys = [](const QRect& r) {
    return PhysRect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
  };
  const PhysRect bounds = phys(p->geometry());
  // Qt cuts the root's one work area to each monitor: a panel on one would shorten all.
  if (const auto panels = panelStruts()) {
    QRect root;
    for (const QPlatformScreen* sibling : p->virtualSiblings()) root |= sibling->geometry();
    PhysRect work = x11::workFromStruts(bounds, root.x() + root.width(), root.y() + root.height(),
                                        panels->struts);
    if (!panels->explainWorkArea) {
      // Where the manager's own panel stands is unknown: its work area cut to the monitor.
      const QRect cut = QRect(qRound(work.x), qRound(work.y), qRound(work.w), qRound(work.h)) &
                        p->availableGeometry();
      if (!cut.isEmpty()) work = phys(cut);
    }
    return ScreenPixels{bounds, work};
  }
  return ScreenPixels{bounds, phys(p->availableGeometry())};
}

quintptr focusHolder() {
  const x11::Session s = x11::session();
  if (!s.conn) return 0;
  xcb_get_input_focus_reply_t* r =
      xcb_get_input_focus_reply(s.conn, xcb_get_input_focus(s.conn), nullptr);
  if (!r) return 0;
  const quintptr holder = r->focus;  // also None (0) and PointerRoot (1)
  std::free(r);
  return holder;
}

bool returnFocus(QWidget* w, quintptr holder) {
  const x11::Session s = x11::session();
  if (!s.conn || !w || focusHolder() != quintptr(w->winId())) return false;
  auto to = xcb_window_t(holder);
  if (to > XCB_INPUT_FOCUS_POINTER_ROOT) {
    // A window gone or unmapped meanwhile cannot take it: the keyboard follows the pointer then,
    // as it does where no window has it.
    xcb_generic_error_t* gone = nullptr;  // taken here, not left for Qt to report
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(s.conn, xcb_get_window_attributes(s.conn, to), &gone);
    if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) to = XCB_INPUT_FOCUS_POINTER_ROOT;
    std::free(a);
    std::free(gone);
  }
  xcb_set_input_focus(s.conn, XCB_INPUT_FOCUS_PARENT, to, XCB_CURRENT_TIME);
  xcb_flush(s.conn);
  return true;
}

bool shapeInput(QWidget* w, const std::optional<std::vector<PixelRect>>& pixels) {
  const x11::Session s = x11::session();
  if (!s.conn || !w) return false;
  static const bool present = [c = s.conn] {
    const xcb_query_extension_reply_t* e = xcb_get_extension_data(c, &xcb_shape_id);
    return e && e->present;
  }();
  if (!present) return false;
  w->winId();
  QWindow* h = w->windowHandle();
  if (!h) return false;
  // Qt's own switch writes the same region, and would write over ours once turned off.
  if (h->flags().testFlag(Qt::WindowTransparentForInput))
    h->setFlag(Qt::WindowTransparentForInput, false);
  const auto win = xcb_window_t(h->winId());
  if (!pixels) {
    xcb_shape_mask(s.conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, win, 0, 0, XCB_NONE);
  } else {
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(pixels->size());
    for (const PixelRect& p : *pixels)
      rects.push_back({int16_t(p.x), int16_t(p.y), uint16_t(p.w), uint16_t(p.h)});
    xcb_shape_rectangles(s.conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         win, 0, 0, uint32_t(rects.size()), rects.data());
  }
  xcb_flush(s.conn);
  return true;
}

namespace {

// Some managers (xfwm4) minimize every window of a program with its main window, the pet with
// the bind window. Mapping an iconic window asks the manager to bring it back.
void unminimize(const x11::Session& s, QWidget* w) {
  if (!w->isMinimized()) return;
  xcb_map_window(s.conn, xcb_window_t(w->winId()));
  xcb_flush(s.conn);
}

class StayShown final : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::WindowStateChange) {
      const x11::Session s = x11::session();
      if (s.conn) unminimize(s, static_cast<QWidget*>(o));
    }
    return false;
  }
};

}  // namespace

// Left to itself by the manager: it draws no frame around the window (a frame would take the
// clicks beside the pet: few managers give it the window's input shape), keeps it inside no
// screen (the hidden pet lies mostly beyond the edge) and lists it in no task list or pager.
// The keeper holds it above the others.
Qt::WindowFlags transparentWindowFlags() { return Qt::X11BypassWindowManagerHint; }

bool showOnAllDesktops(QWidget* w) {
  const x11::Session s = x11::session();
  if (!s.conn || !w) return false;
  const auto win = xcb_window_t(w->winId());
  // A window on every desktop is the pet's own kind: managers that hand the focus on to the
  // next window when one is minimized or closed (xfwm4) must not hand it to the pet, or it
  // would stand in front as the active window. An explicit focus request lifts this.
  if (QWindow* h = w->windowHandle()) h->setFlag(Qt::WindowDoesNotAcceptFocus, true);
  static auto* stayShown = new StayShown;  // lives as long as the application
  w->removeEventFilter(stayShown);
  w->installEventFilter(stayShown);
  const xcb_atom_t desktop = x11::atom(s, "_NET_WM_DESKTOP");
  if (!desktop) return false;
  // An unmapped window carries the wish as a property; a mapped one must ask the manager. A
  // window the manager leaves alone shows on every desktop anyway: the property tells pagers.
  if (!w->isVisible() || unmanaged(w)) {
    xcb_change_property(s.conn, XCB_PROP_MODE_REPLACE, win, desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &kAllDesktops);
  } else {
    x11::sendToRoot(s, win, desktop, {kAllDesktops, kFromApplication});
    x11::sendToRoot(s, win, x11::atom(s, "_NET_WM_STATE"),
                    {kStateAdd, x11::atom(s, "_NET_WM_STATE_STICKY"), 0, kFromApplication});
    // Out of task lists and pagers: not every manager leaves a utility window out by itself.
    x11::sendToRoot(s, win, x11::atom(s, "_NET_WM_STATE"),
                    {kStateAdd, x11::atom(s, "_NET_WM_STATE_SKIP_TASKBAR"),
                     x11::atom(s, "_NET_WM_STATE_SKIP_PAGER"), kFromApplication});
  }
  xcb_flush(s.conn);
  return true;
}

namespace {

constexpr uint32_t kMaxStacking = 4096;  // longest stacking list read, in windows

// What the window manager already holds for win, asked on the quiet connection in one
// exchange. Re-asserting a state it has, or raising a window already on top, still makes
// it rewrite the window's state and the stacking list, and every client that watches them
// (Qt among them, with a round trip of its own) hears of it every two seconds.
struct Standing {
  bool above = false, onTop = false;
  // The manager publishes a stacking list, whose changes tell when to look again.
  bool listed = true;
};

std::optional<Standing> standing(xcb_window_t win) {
  const x11::Session q = x11::quietSession();
  if (!q.conn || q.conn == x11::session().conn) return std::nullopt;
  const xcb_atom_t state = x11::atom(q, "_NET_WM_STATE"),
                   above = x11::atom(q, "_NET_WM_STATE_ABOVE"),
                   stacking = x11::atom(q, "_NET_CLIENT_LIST_STACKING");
  if (!state || !above || !stacking) return std::nullopt;
  const auto stateCookie = xcb_get_property(q.conn, 0, win, state, XCB_ATOM_ATOM, 0, 64);
  const auto stackCookie =
      xcb_get_property(q.conn, 0, q.root, stacking, XCB_ATOM_WINDOW, 0, kMaxStacking);
  Standing out;
  const std::vector<uint32_t> states = x11::values32(q.conn, stateCookie);
  out.above = std::find(states.begin(), states.end(), above) != states.end();
  // Bottom to top; on top when only our own windows, if any, lie above it.
  const std::vector<uint32_t> stack = x11::values32(q.conn, stackCookie);
  const auto at = std::find(stack.rbegin(), stack.rend(), win);
  out.onTop = at != stack.rend() && std::all_of(stack.rbegin(), at, ours);
  return out;
}

// The same for a window no manager stacks: the server's own order of the root's children.
// Windows that show nothing may lie above it: unmapped ones, input-only helpers of the
// manager, xfwm4's tiny one far outside the screen.
std::optional<Standing> standingUnmanaged(xcb_window_t win) {
  const x11::Session q = x11::quietSession();
  if (!q.conn || q.conn == x11::session().conn) return std::nullopt;
  const auto rootAsk = xcb_get_geometry(q.conn, q.root);
  const auto listAsk = xcb_get_property(
      q.conn, 0, q.root, x11::atom(q, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 0);
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(q.conn, xcb_query_tree(q.conn, q.root), nullptr);
  xcb_get_geometry_reply_t* root = xcb_get_geometry_reply(q.conn, rootAsk, nullptr);
  if (!tree || !root) {
    xcb_discard_reply(q.conn, listAsk.sequence);
    std::free(tree);
    std::free(root);
    return std::nullopt;
  }
  const xcb_window_t* kids = xcb_query_tree_children(tree);
  const int count = xcb_query_tree_children_length(tree);
  int at = count - 1;
  while (at >= 0 && kids[at] != win) --at;
  std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> above;
  for (int i = at + 1; at >= 0 && i < count; ++i)
    if (!ours(kids[i]))
      above.emplace_back(xcb_get_window_attributes(q.conn, kids[i]),
                         xcb_get_geometry(q.conn, kids[i]));
  Standing out;
  out.above = true;  // no layer to ask for
  out.onTop = at >= 0;
  if (xcb_get_property_reply_t* list = xcb_get_property_reply(q.conn, listAsk, nullptr)) {
    out.listed = list->type != XCB_ATOM_NONE;
    std::free(list);
  }
  for (const auto& [attrsAsk, geomAsk] : above) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(q.conn, attrsAsk, nullptr);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(q.conn, geomAsk, nullptr);
    const bool shows = a && g && a->map_state == XCB_MAP_STATE_VIEWABLE &&
                       a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && g->x + g->width > 0 &&
                       g->y + g->height > 0 && g->x < root->width && g->y < root->height;
    if (shows) out.onTop = false;
    std::free(a);
    std::free(g);
  }
  std::free(tree);
  std::free(root);
  return out;
}

}  // namespace

bool keepAbove(QWidget* w) {
  const x11::Session s = x11::session();
  if (!s.conn || !w || !w->isVisible()) return false;
  const auto win = xcb_window_t(w->winId());
  static QHash<xcb_window_t, quint64> settled;  // stacking changes seen when last found so
  // Missed or refused at the time: asked again here.
  if (w->isMinimized()) {
    settled.remove(win);
    unminimize(s, w);
  }
  // A window found above everything stays so until the stacking list changes: nothing is
  // asked or sent until then.
  const x11::Session q = x11::quietSession();
  const std::optional<quint64> stacking =
      x11::rootChanges(q, {x11::atom(q, "_NET_CLIENT_LIST_STACKING")});
  const auto it = settled.constFind(win);
  if (stacking && it != settled.constEnd() && *it == *stacking) return true;
  // Without a second connection to ask on, both requests go out every time.
  const Standing now = (unmanaged(w) ? standingUnmanaged(win) : standing(win)).value_or(Standing{});
  // Without a stacking list (no manager) nothing says when another window came up: looked
  // at again every time.
  if (stacking && now.above && now.onTop && now.listed) {
    settled.insert(win, *stacking);
  } else {
    settled.remove(win);
  }
  // The above layer, then a plain restack request: neither changes the input focus.
  if (!now.above)
    x11::sendToRoot(s, win, x11::atom(s, "_NET_WM_STATE"),
                    {kStateAdd, x11::atom(s, "_NET_WM_STATE_ABOVE"), 0, kFromApplication});
  if (!now.onTop) {
    const uint32_t mode = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(s.conn, win, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
  }
  xcb_flush(s.conn);
  return true;
}

bool fullscreenInFront() {
  const x11::Session s = x11::quietSession();
  if (!s.conn) return false;
  const xcb_atom_t activeAtom = x11::atom(s, "_NET_ACTIVE_WINDOW");
  // The active window is read again only when the root says it changed.
  static std::optional<std::pair<quint64, uint32_t>> known;
  const std::optional<quint64> changes = x11::rootChanges(s, {activeAtom});
  uint32_t active = 0;
  if (changes && known && known->first == *changes) {
    active = known->second;
  } else {
    const auto v = readCardinals(s, s.root, activeAtom, XCB_ATOM_WINDOW);
    active = v.empty() ? 0 : v[0];
    if (changes) known = std::make_pair(*changes, active);
  }
  if (active == 0 || ours(active)) return false;
  const xcb_atom_t fullscreen = x11::atom(s, "_NET_WM_STATE_FULLSCREEN");
  for (uint32_t a : readCardinals(s, active, x11::atom(s, "_NET_WM_STATE"), XCB_ATOM_ATOM)) {
    if (fullscreen && a == fullscreen) return true;
  }
  return false;
}

}  // namespace kv::desktop
