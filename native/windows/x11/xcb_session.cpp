/*
 * Finds Qt's X connection and the root window of its first screen, and opens a second connection
 * of our own that is kept only when it reaches that same root. The file also offers small helpers
 * that work on either connection: counting root property changes, reading 32-bit property values,
 * caching interned atoms, and sending client messages to the root. watchRoot selects property
 * events on the root once per process. readEvents drains the quiet connection into per-atom
 * counters, and rootChanges sums those counters. ownQuiet keeps event selection and event reading
 * off Qt's own connection.
 */
#include "native/windows/x11/xcb_session.h"

#include <QGuiApplication>
#include <QHash>
#include <cstdlib>

namespace kv::x11 {

Session session() {
  Session s;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return s;
  s.conn = x11->connection();
  const xcb_setup_t* setup = xcb_get_setup(s.conn);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  // A server that lists no screens yields an empty Session with a null conn, so callers treat it
  // the same as having no X server.
  if (!it.rem) return Session{};
  s.root = it.data->root;
  return s;
}

Session quietSession() {
  static const Session quiet = [] {
    const Session shared = session();
    if (!shared.conn) return shared;
    // Kept for the life of the process: the pollers ask many times a second.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
      if (c) xcb_disconnect(c);
      return shared;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Another server or screen than Qt's (a -display argument) would answer for the wrong
    // desktop.
    if (!it.rem || it.data->root != shared.root) {
      xcb_disconnect(c);
      return shared;
    }
    return Session{c, it.data->root};
  }();
  return quiet;
}

namespace {
// A connection of our own, not Qt's (whose events are Qt's to read).
bool ownQuiet(const Session& s) {
  // Qt's connection is read once. Any other non-null connection counts as ours, so a
  // quietSession() that fell back to Qt's connection is refused here.
  static xcb_connection_t* const qt = session().conn;
  return s.conn && s.conn != qt;
}
}  // namespace

namespace {
// What readEvents() has seen, per root property: a few dozen properties at most. The quiet
// connection is used from the main thread only.
QHash<xcb_atom_t, quint64> g_rootChanges;
}  // namespace

bool watchRoot(const Session& s) {
  if (!ownQuiet(s)) return false;
  // The selection runs only on the first call, with that call's Session. Every later call returns
  // the same result, whatever Session it is given.
  static const bool selected = [&s] {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_generic_error_t* e = xcb_request_check(
        s.conn, xcb_change_window_attributes_checked(s.conn, s.root, XCB_CW_EVENT_MASK, &mask));
    const bool ok = e == nullptr;
    std::free(e);
    return ok;
  }();
  return selected;
}

void readEvents(const Session& s) {
  if (!ownQuiet(s)) return;
  while (xcb_generic_event_t* e = xcb_poll_for_event(s.conn)) {
    // Masking off the high bit treats events delivered through SendEvent like events the server
    // generated itself.
    if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
      const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
      if (p->window == s.root) ++g_rootChanges[p->atom];
    }
    std::free(e);
  }
}

std::optional<quint64> rootChanges(const Session& s, std::initializer_list<xcb_atom_t> properties) {
  if (!watchRoot(s)) return std::nullopt;
  readEvents(s);
  quint64 sum = 0;
  // An atom with no reports adds 0, so the sum only grows. For example, two changes to one
  // property and one to another give 3.
  for (xcb_atom_t a : properties) sum += g_rootChanges.value(a);
  return sum;
}

std::vector<uint32_t> values32(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  xcb_generic_error_t* e = nullptr;
  xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, &e);
  std::free(e);
  std::vector<uint32_t> out;
  if (r && r->format == 32) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
    // The value length is in bytes, so a 12-byte value gives three values.
    out.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return out;
}

xcb_atom_t atom(const Session& s, const QByteArray& name) {
  // The cache is keyed by name alone and shared by all sessions. A failed reply is not cached, so
  // the next call asks the server again.
  static QHash<QByteArray, xcb_atom_t> cache;
  if (!s.conn) return 0;
  if (auto it = cache.constFind(name); it != cache.constEnd()) return *it;
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      s.conn, xcb_intern_atom(s.conn, 0, uint16_t(name.size()), name.constData()), nullptr);
  if (!reply) return 0;
  const xcb_atom_t a = reply->atom;
  std::free(reply);
  cache.insert(name, a);
  return a;
}

void sendToRoot(const Session& s, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data) {
  if (!s.conn || !type) return;
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = type;
  int i = 0;
  for (uint32_t d : data) {
    // A format-32 client message holds five words; any data past the fifth is dropped.
    if (i == 5) break;
    ev.data.data32[i++] = d;
  }
  xcb_send_event(s.conn, 0, s.root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
}

}  // namespace kv::x11
