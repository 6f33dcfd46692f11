// The pet window's frame loop: mode work, drawing, the clickable rectangles and the pace of
// the next tick; and the surface the pet is painted on.
#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/pet-window/pet_surface.h"
#include "ui/pet-window/pet_window.h"

namespace kv {

PetSurface::PetSurface(PetWindow& controller, QWidget* window)
    : QWidget(window), controller_(controller) {
  setObjectName(QStringLiteral("pet"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  setCursor(Qt::OpenHandCursor);
  // Strokes are pointer moves over the pet without a press.
  setMouseTracking(true);
  setGeometry(window->rect().translated(-int(controller.state().viewShift), 0));
  window->installEventFilter(this);
}

bool PetSurface::eventFilter(QObject* watched, QEvent* e) {
  if (watched != parent()) return false;
  auto* window = static_cast<QWidget*>(watched);
  switch (e->type()) {
    case QEvent::Resize:
      // Drawn the views' shift the other way, the pet stays where it stands.
      setGeometry(window->rect().translated(-int(controller_.state().viewShift), 0));
      break;
    case QEvent::Hide:
    case QEvent::Show:
    case QEvent::WindowStateChange:
      controller_.setWindowHidden(!window->isVisible() || window->isMinimized());
      break;
    default:
      break;
  }
  return false;
}

void PetSurface::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  // Tells the drawing how little of the frame a repaint of a few changed rows needs.
  p.setClipRect(e->rect());
  controller_.paint(p);
}

void PetWindow::tick(qint64 nowMs) {
  const double now = double(nowMs);
  // One read of the size per frame: the store is read at every use.
  tickUnit_ = prefs_.sizeUnit();
  const auto unitRead = qScopeGuard([this] { tickUnit_.reset(); });
  // Painted at once when the tick ends, rather than through a posted update request: one
  // round trip through the event loop less at every frame.
  tickDirty_.emplace();
  const auto paintNow = qScopeGuard([this] {
    const QRegion dirty = std::exchange(*tickDirty_, QRegion());
    tickDirty_.reset();
    if (surface_ && !dirty.isEmpty()) surface_->repaint(dirty);
  });
  if (const std::optional<double> between = pacer_.frameBetween(now)) {
    // The frame this tick stood in for: its step, without a window move or a drawing of
    // its own; the move below carries both steps, as the throttle would have had it.
    mover_.catchUp([&] {
      if (s_.mode == PetMode::walk) {
        walkStep(*between);
      } else if (s_.mode == PetMode::fetch) {
        emit fetchFrame(qint64(std::llround(*between)));
      } else {
        leaveStep();
      }
    });
  }
  switch (s_.mode) {
    case PetMode::walk:
      walkStep(now);
      break;
    case PetMode::idle:
      // Back on the ground beside a card at the screen's end, say.
      if (!stepInForViews()) endOfPlay(now);
      break;
    case PetMode::react:
      endOfPlay(now);
      break;
    case PetMode::fetch:
      emit fetchFrame(nowMs);
      break;
    case PetMode::leaving:
      leaveStep();
      break;
    case PetMode::held:
      engine::swingStep(s_.swing);
      break;
    case PetMode::air:
      airStep(now);
      break;
    case PetMode::sleep:
      stepInForViews();
      break;
    case PetMode::hide:
    case PetMode::away:
      break;
  }
  const actor::BoxGeometry b = box();
  render(now, b);
  reportHits(b);
  emit rendered();
  pacer_.schedule();
}

qint64 PetWindow::frameDelay() const {
  if (s_.locked || s_.windowHidden) return 1000;
  const PetMode m = s_.mode;
  if (m == PetMode::away) return 500;
  if (s_.pressed || m == PetMode::walk || m == PetMode::air || m == PetMode::held ||
      m == PetMode::fetch || m == PetMode::leaving || actor_.landing())
    return 0;
  // A slow composite paces at half its step, but never slower than a sleeping pet: the next
  // tick is the only one pending, and a grab or a throw must not wait minutes to be drawn.
  const engine::Play& play = actor_.play();
  if (play.composite())
    return std::clamp<qint64>(qint64(std::min(std::floor(play.stepMs / 2), 1e9)), 30, 250);
  if (m == PetMode::sleep || m == PetMode::hide) return 250;
  return 90;
}

actor::Pace PetWindow::pace() const {
  const qint64 delay = frameDelay();
  // Walking moves the window at most every second frame and changes its picture every
  // 170 ms, so it wakes every second frame and takes the skipped frame's step then; so does
  // the fetch game, whose ball is drawn no more often than the window moves.
  const bool strides =
      (s_.mode == PetMode::walk || s_.mode == PetMode::leaving || s_.mode == PetMode::fetch) &&
      delay == 0;
  return actor::Pace{delay, strides};
}

std::optional<double> PetWindow::stillFor(double now) const {
  const PetMode m = s_.mode;
  const bool playing = m == PetMode::idle || m == PetMode::react;
  if (!playing && m != PetMode::sleep && m != PetMode::hide) return std::nullopt;
  if (actor_.play().composite() || actor_.landing() || s_.pressed || s_.locked || s_.windowHidden)
    return std::nullopt;
  double next = actor_.nextFrameChange(now);
  if (playing && s_.modeUntil > 0) next = std::min(next, s_.modeUntil);  // the end-of-play rule
  if (!(next > now)) return 0.0;
  return next - now;
}

PetRestKey PetWindow::restKey(double at) const {
  const engine::Play& play = actor_.play();
  return PetRestKey{s_.mode,
                    play.key,
                    play.frames,
                    play.interval,
                    play.stepMs,
                    actor_.playStart(),
                    s_.modeUntil,
                    actor_.dir(),
                    s_.pressed,
                    actor_.landSteps().size(),
                    s_.body.has_value(),
                    s_.locked,
                    s_.windowHidden,
                    actor_.lookKey(),
                    actor_.frameNow(at),
                    s_.cardShown};
}

void PetWindow::render(double now) { render(now, box()); }

void PetWindow::render(double now, const actor::BoxGeometry& b) {
  std::optional<actor::AirPose> air;
  if (s_.mode == PetMode::held || s_.mode == PetMode::air) {
    const bool held = s_.mode == PetMode::held;
    air = actor::AirPose{held, s_.swing.angle, held ? 10 : (s_.body ? s_.body->lift : 0),
                         s_.body ? s_.body->vx : 0};
  }
  const std::optional<QRegion> changed =
      actor_.update(now, s_.mode != PetMode::away ? &b : nullptr, air);
  if (mark_ && mark_->isVisible() && mark_->property("class").toString().contains("sleep")) {
    const QPoint at = sleepMarkAt(b);
    if (mark_->pos() != at) mark_->move(at);  // follows a size change
  }
  if (changed && !changed->isEmpty()) dirty(*changed);
}

void PetWindow::overlayChanged(const QRect& r) {
  if (!r.isEmpty()) dirty(r);
}

void PetWindow::dirty(const QRegion& r) {
  if (tickDirty_) {
    *tickDirty_ += r;
  } else if (surface_) {
    surface_->update(r);
  }
}

void PetWindow::reportHits() { reportHits(box()); }

void PetWindow::reportHits(const actor::BoxGeometry& b) {
  std::vector<HitRect> own;
  // On a trip only the views take the mouse.
  if (s_.mode != PetMode::away) {
    HitRect r = b.hitRect(HIT_MARGIN);
    r.x -= s_.viewShift;  // where the pet is drawn in the window that stands aside
    own.push_back(r);
  }
  hits_.report(std::move(own));
}

void PetWindow::paint(QPainter& p) {
  ++repaints_;
  actor_.paint(p);
  for (const PetOverlay* o : overlays_) o->paintOver(p);
  // Start-up time is judged from the log: its time stamp against the launch.
  if (!firstFrameLogged_ && actor_.lastPaint().visible && actor_.look().sheet) {
    firstFrameLogged_ = true;
    debugLog(QStringLiteral("first frame"));
    emit firstFramePainted();
  }
}

}  // namespace kv
