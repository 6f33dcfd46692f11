#pragma once
// The X connection Qt already holds, for the few requests Qt has no public call for. Null on
// any other platform plugin (offscreen tests, Wayland), where callers fall back or give up.

#include <xcb/xcb.h>

#include <QByteArray>
#include <QtGlobal>
#include <initializer_list>
#include <optional>
#include <vector>

namespace kv::x11 {

struct Session {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
};

// conn is null when the application does not run on an X server.
Session session();
// A second connection of our own for questions whose answers need no ordering with Qt's
// event stream (where the cursor is, which window is in front, what a window's state is).
// Qt reads its connection on a thread of its own, so every answer there wakes two threads
// that then pass a lock back and forth; here only the asking thread wakes. Main thread only.
// Falls back to session() when a second connection cannot be opened.
Session quietSession();
// Asks the server, once, to report property changes of the root window on the quiet
// connection; true when it does.
bool watchRoot(const Session& s);
// Reads everything that reached the quiet connection unasked (root property reports, a
// keyboard mapping change sent to every client) so nothing piles up, and notes what it says
// for rootChanges().
void readEvents(const Session& s);
// Goes up with every change of one of these root window properties, counting what reached
// the quiet connection up to now. Others change all the time (the stacking list at every
// raise) and say nothing to the caller. Nullopt when the root cannot be watched.
std::optional<quint64> rootChanges(const Session& s, std::initializer_list<xcb_atom_t> properties);
// The 32-bit values of a property reply; empty when the window or property is gone (the
// error is dropped, not left for whoever reads the connection's events) or of another format.
std::vector<uint32_t> values32(xcb_connection_t* c, xcb_get_property_cookie_t cookie);
// Interned once per name; 0 when the server does not answer.
xcb_atom_t atom(const Session& s, const QByteArray& name);
// A client message to the root window, the way window managers expect requests about a
// window that is already mapped.
void sendToRoot(const Session& s, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data);

}  // namespace kv::x11
