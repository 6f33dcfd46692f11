// Press, drag, release, taps and the clickable rectangles of the pet window.
#include "ui/pet-window/pet_pointer.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <cmath>

#include "ui/engine/physics.h"
#include "ui/native/desktop_coords.h"
#include "ui/pet-window/pet_perch.h"
#include "ui/pet-window/pet_window.h"

namespace kv {

namespace {
double clampInto(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

PetPointer::PetPointer(PetWindow& pet, PetPerch& perch) : pet_(pet), perch_(perch) {
  if (QWidget* surface = pet_.surface()) surface->installEventFilter(this);

  QPointer<PetPointer> self(this);
  auto previous = std::move(pet_.hooks().afterRender);
  pet_.hooks().afterRender = [self, previous] {
    if (previous) previous();
    if (self) self->reportHits();
  };

  pet_.native().listen(QStringLiteral("pet-mouse-up"), this, [this](const QJsonValue&) {
    pet_.debugLog(QStringLiteral("drag end by native mouse-up"));
    finishDrag();
  });
}

PetPointer::~PetPointer() { pet_.loop().cancel(tapTimer_); }

bool PetPointer::eventFilter(QObject* watched, QEvent* e) {
  if (watched != pet_.surface()) return false;
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      press(m->position(), toDesktop(m->globalPosition()), m->button(), m->modifiers());
      return false;
    }
    case QEvent::MouseMove:
      move(toDesktop(static_cast<QMouseEvent*>(e)->globalPosition()));
      return false;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) finishDrag();
      return false;
    case QEvent::UngrabMouse:  // the pointer capture was taken away
    case QEvent::TouchCancel:
    case QEvent::Hide:
      finishDrag();
      return false;
    case QEvent::ContextMenu:
      contextMenu(static_cast<QContextMenuEvent*>(e)->pos());
      return true;  // no platform menu
    default:
      return false;
  }
}

bool PetPointer::inPressArea(QPointF win) const {
  const double bx = pet_.boxX(), by = pet_.boxY();
  return win.x() >= bx - PRESS_MARGIN && win.x() <= bx + pet_.boxW() + PRESS_MARGIN &&
         win.y() >= by - PRESS_MARGIN && win.y() <= by + pet_.boxH();
}

void PetPointer::press(QPointF win, QPointF screen, Qt::MouseButton button,
                       Qt::KeyboardModifiers mods) {
  PetWindowState& s = pet_.state();
  if (button != Qt::LeftButton || (mods & Qt::ControlModifier)) {
    // Secondary presses start neither a drag nor a tap. Ctrl with the primary button is a
    // secondary click; other buttons reach contextMenu through the platform's own event.
    if (button == Qt::LeftButton) contextMenu(win);
    return;
  }
  if (s.mode == PetMode::away || !inPressArea(win)) return;
  s.dragging = true;
  s.dragMoved = false;
  s.dragOffX = screen.x() - s.winX;
  s.dragOffY = screen.y() - s.winY;
  s.lastSX = screen.x();
  s.lastSY = screen.y();
  dxFrame_ = dyFrame_ = 0;
  // The press's implicit grab sends every further event of it to the surface, also outside
  // the window; the native flag keeps the window taking the mouse meanwhile.
  pet_.native().petDrag(true);
}

void PetPointer::move(QPointF screen) {
  PetWindowState& s = pet_.state();
  if (!s.dragging) return;
  if (!s.dragMoved) {
    // A slightly shaky tap is still a tap.
    if (std::abs(screen.x() - s.lastSX) + std::abs(screen.y() - s.lastSY) < DRAG_THRESHOLD) return;
    lift();
  }
  dxFrame_ = screen.x() - s.lastSX;
  dyFrame_ = screen.y() - s.lastSY;
  s.lastSX = screen.x();
  s.lastSY = screen.y();
  engine::swingDrive(s.swing, dxFrame_);
  pet_.moveWindow(screen.x() - s.dragOffX, std::min(pet_.floorY(), screen.y() - s.dragOffY), true);
}

void PetPointer::lift() {
  PetWindowState& s = pet_.state();
  s.dragMoved = true;
  s.mode = PetMode::held;
  s.body.reset();
  pet_.setPlay(QStringLiteral("pet"), 0);
  if (hideCard) hideCard();
  if (dropBall) dropBall();
  // It does not jump back by itself onto the window it was taken from.
  perch_.skipFront = s.perch.isWindow() ? s.perch.id : perch_.lastFrontId;
  s.perch = Perch{};
}

void PetPointer::finishDrag() {
  PetWindowState& s = pet_.state();
  if (!s.dragging) return;
  s.dragging = false;
  pet_.native().petDrag(false);
  // A still press is a tap, unless it caught the pet still held from a drag whose release
  // it cancelled: then this release has to put the pet down, or it would hang forever.
  if (!s.dragMoved && s.mode != PetMode::held) return tapOrDouble();

  QPointer<PetPointer> self(this);
  pet_.refreshArea([self] {
    if (!self) return;
    self->pet_.native().windowList([self](const Result<std::vector<WindowRecord>>& r) {
      if (!self) return;
      const PetWindowState& st = self->pet_.state();
      // A new press has begun, or another release already decided.
      if (st.dragging || st.mode != PetMode::held) return;
      self->drop(r.ok() && r.value ? *r.value : std::vector<WindowRecord>{});
    });
  });
}

void PetPointer::drop(const std::vector<WindowRecord>& windows) {
  PetWindowState& s = pet_.state();
  const double now = double(pet_.loop().nowMs());
  const double feetX = s.winX + pet_.boxX() + pet_.boxW() / 2;
  const double feetY = s.winY + pet_.clientH() - 4;
  const auto target = dropTarget(windows, feetX, feetY, s.area, BoxSize{pet_.boxW(), pet_.boxH()});
  if (target) {
    s.perch = *target;
    perch_.skipFront = 0;
    perch_.candidate.reset();
    const double x = clampInto(s.winX, pet_.minX(), pet_.maxX());
    const double lift = pet_.floorY() - s.winY;
    if (lift > PetPerch::DIRECT_LIFT) {
      s.body = engine::bodyNew(x, lift, 0, 0, pet_.minX(), pet_.maxX());
      s.mode = PetMode::air;
      s.airSince = now;
      pet_.setPlay(QStringLiteral("happy"), 0);
    } else {
      pet_.moveWindow(x, pet_.floorY(), true);
      s.landPlay = engine::landSteps(engine::ImpactLevel::soft);
      s.landStart = now;
      s.mode = PetMode::idle;  // react is refused while held
      pet_.react(QStringLiteral("happy"));
    }
    return;
  }
  const engine::ThrowVelocity v = engine::throwVelocity(dxFrame_, -dyFrame_);
  s.body = engine::bodyNew(s.winX, std::max(0.0, pet_.floorY() - s.winY), v.vx, v.vy, pet_.minX(),
                           pet_.maxX());
  s.mode = PetMode::air;
  s.airSince = now;
  pet_.setPlay(QStringLiteral("happy"), 0);
}

void PetPointer::tapOrDouble() {
  if (tapTimer_ != 0) {
    pet_.loop().cancel(tapTimer_);
    tapTimer_ = 0;
    if (onDoubleTap) onDoubleTap();
    return;
  }
  tapTimer_ = pet_.loop().after(DOUBLE_TAP_MS, [this] {
    tapTimer_ = 0;
    singleTap();
  });
}

void PetPointer::singleTap() {
  if (!pet_.state().bound) {
    pet_.native().openWindow(QStringLiteral("bind"));
    return;
  }
  if (onSingleTap) onSingleTap();
}

void PetPointer::contextMenu(QPointF win) {
  if (pet_.state().dragging) return;
  const double bx = pet_.boxX();
  if (win.x() < bx - PRESS_MARGIN || win.x() > bx + pet_.boxW() + PRESS_MARGIN ||
      win.y() < pet_.boxY() - PRESS_MARGIN)
    return;
  // A pending tap would otherwise fire and close the menu as if the card had been tapped.
  pet_.loop().cancel(tapTimer_);
  tapTimer_ = 0;
  if (onSecondaryClick) onSecondaryClick();
}

void PetPointer::reportHits() {
  std::vector<HitRect> rects;
  if (pet_.state().mode != PetMode::away) {
    // The size is read from the store once per frame; the geometry follows from it.
    const double u = pet_.unit();
    const double bw = engine::FRAME_W * u, bh = engine::FRAME_H * u;
    const double bx = std::round((pet_.clientW() - bw) / 2), by = pet_.clientH() - bh - 4;
    rects.push_back(HitRect{std::round(bx - HIT_MARGIN), std::round(by - HIT_MARGIN),
                            std::round(bw + 2 * HIT_MARGIN), std::round(bh + HIT_MARGIN)});
  }
  if (shownRects) {
    for (const QRectF& r : shownRects()) {
      if (!r.isValid() || !std::isfinite(r.x()) || !std::isfinite(r.y())) continue;
      rects.push_back(HitRect{std::floor(r.x()), std::floor(r.y()), std::ceil(r.width()),
                              std::ceil(r.height())});
    }
  }
  // Called after every frame: only a changed list is sent.
  if (sentRects_ && rects == *sentRects_) return;
  sentRects_ = rects;
  pet_.native().petHitRects(rects);
}

}  // namespace kv
