// The yardstick for the resting pet's CPU: the plainest X program that keeps a small sprite on
// the desktop and watches the pointer, written straight on xcb. It asks where the pointer is
// eight times a second and, the pointer still, flips between two sleeping frames once a
// second. Nothing in it is Qt's, so what it costs is the floor of any sprite that watches the
// pointer.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

static void sleep_ms(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

static void draw(xcb_connection_t* c, xcb_window_t w, xcb_gcontext_t body, xcb_gcontext_t back,
                 int frame) {
  xcb_rectangle_t all = {0, 0, 64, 64};
  xcb_poly_fill_rectangle(c, w, back, 1, &all);
  // A curled body, breathing: one pixel higher every other frame.
  xcb_rectangle_t parts[] = {{12, (int16_t)(34 - frame), 40, (uint16_t)(20 + frame)},
                             {40, (int16_t)(28 - frame), 14, 12},
                             {8, 46, 10, 6}};
  xcb_poly_fill_rectangle(c, w, body, 3, parts);
  xcb_flush(c);
}

int main(void) {
  int screen_no = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_no);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen_no; ++i) xcb_screen_next(&it);
  xcb_screen_t* screen = it.data;

  xcb_window_t w = xcb_generate_id(c);
  uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 1500, 900, 64, 64, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_gcontext_t body = xcb_generate_id(c), back = xcb_generate_id(c);
  uint32_t orange = 0xdc6e3c;
  xcb_create_gc(c, body, w, XCB_GC_FOREGROUND, &orange);
  xcb_create_gc(c, back, w, XCB_GC_FOREGROUND, &screen->white_pixel);
  xcb_map_window(c, w);
  xcb_flush(c);

  int frame = 0, ticks = 0;
  for (;;) {
    xcb_generic_event_t* e;
    while ((e = xcb_poll_for_event(c))) {
      if ((e->response_type & 0x7f) == XCB_EXPOSE) draw(c, w, body, back, frame);
      free(e);
    }
    if (xcb_connection_has_error(c)) return 0;
    xcb_query_pointer_reply_t* p =
        xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    free(p);  // a still pointer: nothing to follow
    if (++ticks % 8 == 0) {
      frame ^= 1;
      draw(c, w, body, back, frame);
    }
    sleep_ms(125);
  }
}
