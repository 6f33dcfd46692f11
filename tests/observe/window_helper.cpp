// A separate X client for the observation tests: opens and changes windows on request, one
// command a line on stdin, one answer line on stdout. Windows of the test process itself
// would never count, so the windows under test must belong to another process.
//   open X Y W H [utility]   -> "ok <window id>"
//   fullscreen ID | minimize ID | activate ID | close ID -> "ok"
//   cover                    -> "ok <id>": an override-redirect window over the whole screen
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

xcb_connection_t* c;
xcb_screen_t* screen;

xcb_atom_t atom(const char* name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name),
                                  nullptr);
  xcb_atom_t a = r ? r->atom : 0;
  free(r);
  return a;
}

void clientMessage(xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                   std::uint32_t d2) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = w;
  ev.type = type;
  ev.data.data32[0] = d0;
  ev.data.data32[1] = d1;
  ev.data.data32[2] = d2;
  xcb_send_event(c, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
}

void roundTrip() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

bool hasProperty(xcb_window_t w, xcb_atom_t prop) {
  auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, XCB_ATOM_ANY, 0, 1), nullptr);
  const bool has = r && r->type != XCB_ATOM_NONE;
  free(r);
  return has;
}

// A busy window manager takes a while to take a new window on; requests about it (activate)
// that come earlier are lost. Only where a manager runs, and at most two seconds.
void waitManaged(xcb_window_t w) {
  if (!hasProperty(screen->root, atom("_NET_SUPPORTING_WM_CHECK"))) return;
  const xcb_atom_t state = atom("WM_STATE");
  for (int i = 0; i < 200 && !hasProperty(w, state); ++i) usleep(10000);
}

}  // namespace

int main() {
  c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 2;
  screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const std::uint32_t pid = std::uint32_t(getpid());
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "open" || cmd == "cover") {
      int x = 0, y = 0, w = screen->width_in_pixels, h = screen->height_in_pixels;
      std::string kind;
      if (cmd == "open") in >> x >> y >> w >> h >> kind;
      const xcb_window_t win = xcb_generate_id(c);
      const std::uint32_t values[] = {screen->white_pixel, cmd == "cover" ? 1u : 0u};
      xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, std::int16_t(x),
                        std::int16_t(y), std::uint16_t(w), std::uint16_t(h), 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
      // WM_NORMAL_HINTS with a user-given position and size, so the window manager keeps them.
      std::uint32_t hints[18] = {};
      hints[0] = 1 | 2;  // USPosition | USSize
      hints[1] = std::uint32_t(x), hints[2] = std::uint32_t(y), hints[3] = std::uint32_t(w),
      hints[4] = std::uint32_t(h);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NORMAL_HINTS,
                          XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                          1, &pid);
      const char cls[] = "helper\0Helper";
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                          sizeof cls, cls);
      if (kind == "utility") {
        const xcb_atom_t t = atom("_NET_WM_WINDOW_TYPE_UTILITY");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &t);
      }
      xcb_map_window(c, win);
      roundTrip();
      if (cmd == "open") waitManaged(win);
      std::cout << "ok " << win << std::endl;
      continue;
    }
    xcb_window_t win = 0;
    in >> win;
    if (cmd == "fullscreen") {
      clientMessage(win, atom("_NET_WM_STATE"), 1, atom("_NET_WM_STATE_FULLSCREEN"), 0);
    } else if (cmd == "minimize") {
      clientMessage(win, atom("WM_CHANGE_STATE"), 3 /* IconicState */, 0, 0);
    } else if (cmd == "activate") {
      clientMessage(win, atom("_NET_ACTIVE_WINDOW"), 2 /* from a pager */, XCB_CURRENT_TIME, 0);
    } else if (cmd == "close") {
      xcb_destroy_window(c, win);
    }
    roundTrip();
    std::cout << "ok" << std::endl;
  }
  xcb_disconnect(c);
  return 0;
}
