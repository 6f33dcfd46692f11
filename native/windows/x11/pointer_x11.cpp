// The pointer from the X server: Qt only knows the buttons pressed over its own windows, and
// a drag's release may happen anywhere on the desktop.

#include <cstdlib>

#include "native/windows/pointer.h"
#include "native/windows/qt_pointer.h"
#include "native/windows/x11/xcb_session.h"

namespace kv {

namespace {

// The cursor is asked on the quiet connection, where only the asking thread wakes. The button
// is asked on Qt's connection: a drag's release must not be seen before Qt has queued the
// release event the page may still receive, and on one connection replies and events keep
// their order.
class XcbPointer final : public PointerSource {
 public:
  XcbPointer(x11::Session shared, x11::Session quiet) : shared_(shared), quiet_(quiet) {}

  std::optional<ScreenPoint> cursor() override {
    const auto r = query(quiet_);
    if (!r || !r->same_screen) return std::nullopt;
    return ScreenPoint{r->root_x, r->root_y};
  }

  std::optional<bool> leftButtonDown() override {
    const auto r = query(shared_);
    if (!r) return std::nullopt;
    return (r->mask & XCB_BUTTON_MASK_1) != 0;
  }

 private:
  static std::optional<xcb_query_pointer_reply_t> query(const x11::Session& s) {
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(s.conn, xcb_query_pointer(s.conn, s.root), nullptr);
    if (!reply) return std::nullopt;
    xcb_query_pointer_reply_t copy = *reply;
    std::free(reply);
    return copy;
  }
  x11::Session shared_;
  x11::Session quiet_;
};

}  // namespace

std::unique_ptr<PointerSource> makeSystemPointer() {
  const x11::Session s = x11::session();
  if (s.conn) return std::make_unique<XcbPointer>(s, x11::quietSession());
  return std::make_unique<QtPointer>();  // other platform plugins (offscreen, Wayland)
}

}  // namespace kv
