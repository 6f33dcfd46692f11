#pragma once
// The X connection Qt already holds, for the few requests Qt has no public call for. Null on
// any other platform plugin (offscreen tests, Wayland), where callers fall back or give up.

#include <xcb/xcb.h>

#include <QByteArray>
#include <initializer_list>

namespace kv::x11 {

struct Session {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
};

// conn is null when the application does not run on an X server.
Session session();
// Interned once per name; 0 when the server does not answer.
xcb_atom_t atom(const Session& s, const QByteArray& name);
// A client message to the root window, the way window managers expect requests about a
// window that is already mapped.
void sendToRoot(const Session& s, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data);

}  // namespace kv::x11
