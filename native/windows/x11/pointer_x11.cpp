// The pointer from the X server: Qt only knows the buttons pressed over its own windows, and
// a drag's release may happen anywhere on the desktop.

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "native/windows/geometry.h"
#include "native/windows/pointer.h"
#include "native/windows/x11/xcb_session.h"

namespace kv {

namespace {

class XcbPointer final : public PointerSource {
 public:
  explicit XcbPointer(x11::Session s) : s_(s) {}

  std::optional<ScreenPoint> cursor() override {
    const auto r = query();
    if (!r || !r->same_screen) return std::nullopt;
    return ScreenPoint{r->root_x, r->root_y};
  }

  std::optional<bool> leftButtonDown() override {
    const auto r = query();
    if (!r) return std::nullopt;
    return (r->mask & XCB_BUTTON_MASK_1) != 0;
  }

 private:
  std::optional<xcb_query_pointer_reply_t> query() {
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(s_.conn, xcb_query_pointer(s_.conn, s_.root), nullptr);
    if (!reply) return std::nullopt;
    xcb_query_pointer_reply_t copy = *reply;
    std::free(reply);
    return copy;
  }
  x11::Session s_;
};

// Other platform plugins (offscreen, Wayland): what Qt itself knows.
class QtPointer final : public PointerSource {
 public:
  std::optional<ScreenPoint> cursor() override {
    const QPoint p = QCursor::pos();
    const QScreen* s = QGuiApplication::screenAt(p);
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return std::nullopt;
    const PhysPoint phys = qtToPhysical(p, s->geometry().topLeft(), s->devicePixelRatio());
    return ScreenPoint{qRound(phys.x), qRound(phys.y)};
  }
  std::optional<bool> leftButtonDown() override {
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
  }
};

}  // namespace

std::unique_ptr<PointerSource> makeSystemPointer() {
  const x11::Session s = x11::session();
  if (s.conn) return std::make_unique<XcbPointer>(s);
  return std::make_unique<QtPointer>();
}

}  // namespace kv
