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
  if (!it.rem) return Session{};
  s.root = it.data->root;
  return s;
}

xcb_atom_t atom(const Session& s, const QByteArray& name) {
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
    if (i == 5) break;
    ev.data.data32[i++] = d;
  }
  xcb_send_event(s.conn, 0, s.root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
}

}  // namespace kv::x11
