// The pointer from the X server: Qt only knows the buttons pressed over its own windows, and
// a drag's release may happen anywhere on the desktop.

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "native/windows/geometry.h"
#include "native/windows/pointer.h"
#include "native/windows/x11/xcb_session.h"

namespace kv {

namespace {

// The cursor is asked on the quiet connection, several times a second. Raw motion reports
// queue up there between passes; once they have shown that they come with the moves here,
// the cursor is asked only after a report (and every few passes all the same), so a still
// mouse costs no exchange with the server at all. A pointer moved without reports (a warp,
// as xdotool and some remote desktops do) would go unseen: when a check finds such a move,
// reports are not trusted again and every pass asks. That check is asked one pass before it
// is due and read when due, so it never waits for the server (one asked for at once with
// recheckNext() does, once). The button is asked on Qt's connection: a drag's release must
// not be seen before Qt has queued the release event the page may still receive, and on one
// connection replies and events keep their order.
class XcbPointer final : public PointerSource {
 public:
  static constexpr int kRecheckPasses = 8;  // about a second far from the pet

  XcbPointer(x11::Session shared, x11::Session quiet)
      : shared_(shared), quiet_(quiet), reports_(x11::watchMotion(quiet)) {}

  std::optional<ScreenPoint> cursor() override {
    x11::readEvents(quiet_);
    const bool reported = x11::takeMotion();
    still_ = !reported;
    if (reported) tellMotion();  // asked by someone else while the poller waits
    if (trusted_ && !reported && known_) {
      ++passes_;
      if (!recheck_ && passes_ >= kRecheckPasses - 1) {
        recheck_ = xcb_query_pointer(quiet_.conn, quiet_.root);
        xcb_flush(quiet_.conn);
      }
      if (passes_ < kRecheckPasses) return last_;
      const auto r = take(quiet_, *std::exchange(recheck_, std::nullopt));
      passes_ = 0;
      if (r && !same(point(*r), last_)) reports_ = trusted_ = false;  // it moved without a word
      known_ = r.has_value();
      last_ = r ? point(*r) : std::nullopt;
      return last_;
    }
    dropRecheck();
    passes_ = 0;
    const auto r = query(quiet_);
    const std::optional<ScreenPoint> now = r ? point(*r) : std::nullopt;
    if (reports_ && reported && known_ && r && !same(now, last_)) trusted_ = true;
    known_ = r.has_value();
    last_ = now;
    return last_;
  }

  std::optional<bool> leftButtonDown() override {
    const auto r = query(shared_);
    if (!r) return std::nullopt;
    return (r->mask & XCB_BUTTON_MASK_1) != 0;
  }

  bool settled() override { return trusted_ && known_ && still_ && !x11::motionPending(); }

  bool watchMotion(std::function<void()> fn) override {
    if (!trusted_ || x11::motionPending() || xcb_connection_has_error(quiet_.conn)) return false;
    if (!notifier_) {
      const int fd = xcb_get_file_descriptor(quiet_.conn);
      if (fd < 0) return false;
      notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
      QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        x11::readEvents(quiet_);
        // A broken connection stays readable: stop watching, and let the passes find out.
        if (x11::motionPending() || xcb_connection_has_error(quiet_.conn)) tellMotion();
      });
    }
    onMotion_ = std::move(fn);
    notifier_->setEnabled(true);
    return true;
  }

  void unwatchMotion() override {
    onMotion_ = nullptr;
    if (notifier_) notifier_->setEnabled(false);
  }

  void checkQueued() override {
    if (!onMotion_) return;
    x11::readQueuedEvents(quiet_);
    if (x11::motionPending()) tellMotion();
  }

  void recheckNext() override { passes_ = std::max(passes_, kRecheckPasses - 1); }

 private:
  void tellMotion() {
    if (!onMotion_) return;
    auto fn = std::exchange(onMotion_, nullptr);
    notifier_->setEnabled(false);
    fn();
  }

  static bool same(const std::optional<ScreenPoint>& a, const std::optional<ScreenPoint>& b) {
    return a.has_value() == b.has_value() && (!a || (a->x == b->x && a->y == b->y));
  }
  static std::optional<ScreenPoint> point(const xcb_query_pointer_reply_t& r) {
    return r.same_screen ? std::optional<ScreenPoint>(ScreenPoint{r.root_x, r.root_y})
                         : std::nullopt;
  }
  static std::optional<xcb_query_pointer_reply_t> query(const x11::Session& s) {
    return take(s, xcb_query_pointer(s.conn, s.root));
  }
  static std::optional<xcb_query_pointer_reply_t> take(const x11::Session& s,
                                                       xcb_query_pointer_cookie_t cookie) {
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(s.conn, cookie, nullptr);
    if (!reply) return std::nullopt;
    xcb_query_pointer_reply_t copy = *reply;
    std::free(reply);
    return copy;
  }
  x11::Session shared_;
  x11::Session quiet_;
  bool reports_;          // motion reports can come
  bool trusted_ = false;  // and have come with a move
  bool known_ = false;    // last_ holds an answer (which may be "on another screen")
  bool still_ = false;    // the last cursor() saw no report
  int passes_ = 0;
  std::optional<ScreenPoint> last_;
  std::function<void()> onMotion_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::optional<xcb_query_pointer_cookie_t> recheck_;  // asked, not yet read

  void dropRecheck() {
    if (recheck_) xcb_discard_reply(quiet_.conn, std::exchange(recheck_, std::nullopt)->sequence);
  }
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
  if (s.conn) return std::make_unique<XcbPointer>(s, x11::quietSession());
  return std::make_unique<QtPointer>();
}

}  // namespace kv
