// Press, drag, release and taps on the pet window.
#include "ui/pet-window/pet_pointer.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <cmath>

#include "common/bridge_names.h"
#include "ui/engine/physics.h"
#include "ui/native/desktop_coords.h"
#include "ui/pet-window/pet_perch.h"
#include "ui/pet-window/pet_window.h"

namespace kv {

PetPointer::PetPointer(PetWindow& pet, PetPerch& perch) : pet_(pet), perch_(perch) {
  if (QWidget* surface = pet_.surface()) surface->installEventFilter(this);

  pet_.native().listen(event::kPetMouseUp, this, [this](const QJsonValue&) {
    pet_.debugLog(QStringLiteral("drag end by native mouse-up"));
    finishDrag();
  });
}

PetPointer::~PetPointer() { pet_.loop().cancel(tapTimer_); }

// Qt keeps each screen's native top-left; the window commands speak desktop logical pixels.
DesktopPoint PetPointer::screenPos(const QMouseEvent* e) {
  return desktopPoint(e->globalPosition());
}

bool PetPointer::eventFilter(QObject* watched, QEvent* e) {
  if (watched != pet_.surface()) return false;
  switch (e->type()) {
    // The second press of a quick double click comes as a double click: still a press.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* m = static_cast<QMouseEvent*>(e);
      press(m->position(), screenPos(m), m->button(), m->modifiers());
      return false;
    }
    case QEvent::MouseMove:
      move(screenPos(static_cast<QMouseEvent*>(e)));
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

void PetPointer::press(QPointF win, const DesktopPoint& at, Qt::MouseButton button,
                       Qt::KeyboardModifiers mods) {
  const QPointF screen = at.logical;
  const PetWindowState& s = pet_.state();
  if (button != Qt::LeftButton || (mods & Qt::ControlModifier)) {
    // Secondary presses start neither a drag nor a tap. Ctrl with the primary button is a
    // secondary click; other buttons reach contextMenu through the platform's own event.
    if (button == Qt::LeftButton) contextMenu(win);
    return;
  }
  if (s.mode == PetMode::away || !inPressArea(win)) return;
  pet_.setPressed(true);
  dragMoved_ = false;
  dragOffX_ = screen.x() - s.winX;
  dragOffY_ = screen.y() - s.winY;
  lastSX_ = screen.x();
  lastSY_ = screen.y();
  lastPX_ = at.physical.x();
  lastPY_ = at.physical.y();
  dxFrame_ = dyFrame_ = 0;
  // The press's implicit grab sends every further event of it to the surface, also outside
  // the window; the native flag keeps the window taking the mouse meanwhile.
  pet_.native().petDrag(true);
}

void PetPointer::move(const DesktopPoint& at) {
  if (!pet_.state().pressed) return;
  // The hand's motion in pixels of the monitor it is on now. Logical positions jump where
  // monitors of different scales meet; within one monitor both measures agree.
  const double scale = std::isfinite(at.scale) && at.scale > 0 ? at.scale : 1;
  const double dx = (at.physical.x() - lastPX_) / scale, dy = (at.physical.y() - lastPY_) / scale;
  if (!dragMoved_) {
    // A slightly shaky tap is still a tap.
    if (std::abs(dx) + std::abs(dy) < DRAG_THRESHOLD) return;
    lift();
  }
  dxFrame_ = dx;
  dyFrame_ = dy;
  lastSX_ = at.logical.x();
  lastSY_ = at.logical.y();
  lastPX_ = at.physical.x();
  lastPY_ = at.physical.y();
  followMonitor(at);
  pet_.carry(lastSX_ - dragOffX_, lastSY_ - dragOffY_, dxFrame_);
}

// A carried pet is held above the floor line of the monitor under the pointer, so that it can
// be carried down onto a monitor below as well as up. The release asks for the area anew.
void PetPointer::followMonitor(const DesktopPoint& at) {
  const QRectF& r = at.area;
  if (pet_.state().mode != PetMode::held || !r.isValid()) return;
  const WorkArea area{r.x(), r.y(), r.width(), r.height(), at.scale, at.monitor};
  pet_.enterArea(area);
}

void PetPointer::lift() {
  dragMoved_ = true;
  perch_.lifting();
  pet_.pickUp();
}

void PetPointer::finishDrag() {
  const PetWindowState& s = pet_.state();
  if (!s.pressed) return;
  pet_.setPressed(false);
  pet_.native().petDrag(false);
  // A still press is a tap, unless it caught the pet still held from a drag whose release
  // it cancelled: then this release has to put the pet down, or it would hang forever.
  if (!dragMoved_ && s.mode != PetMode::held) return tapOrDouble();

  QPointer<PetPointer> self(this);
  pet_.refreshArea([self] {
    if (!self) return;
    self->pet_.native().windowList([self](const Result<std::vector<WindowRecord>>& r) {
      if (!self) return;
      const PetWindowState& st = self->pet_.state();
      // A new press has begun, or another release already decided.
      if (st.pressed || st.mode != PetMode::held) return;
      self->drop(r.ok && r.value ? *r.value : std::vector<WindowRecord>{});
    });
  });
}

void PetPointer::drop(const std::vector<WindowRecord>& windows) {
  const PetWindowState& s = pet_.state();
  const double feetX = s.winX + pet_.boxX() + pet_.boxW() / 2;
  const double feetY = s.winY + pet_.clientH() - actor::FLOOR_MARGIN;
  const auto target = dropTarget(windows, feetX, feetY, s.area, BoxSize{pet_.boxW(), pet_.boxH()});
  if (target) {
    perch_.placedByHand();
    pet_.perchOn(*target);
    return;
  }
  const engine::ThrowVelocity v = engine::throwVelocity(dxFrame_, -dyFrame_);
  pet_.launch(s.winX, std::max(0.0, pet_.floorY() - s.winY), v.vx, v.vy);
}

void PetPointer::tapOrDouble() {
  if (tapTimer_ != 0) {
    pet_.loop().cancel(tapTimer_);
    tapTimer_ = 0;
    emit doubleTap();
    return;
  }
  tapTimer_ = pet_.loop().after(DOUBLE_TAP_MS, [this] {
    tapTimer_ = 0;
    tapped();
  });
}

void PetPointer::tapped() {
  if (!pet_.account().bound()) {
    pet_.native().openWindow(labels::kBind);
    return;
  }
  emit singleTap();
}

void PetPointer::contextMenu(QPointF win) {
  if (pet_.state().pressed) return;
  const double bx = pet_.boxX();
  if (win.x() < bx - PRESS_MARGIN || win.x() > bx + pet_.boxW() + PRESS_MARGIN ||
      win.y() < pet_.boxY() - PRESS_MARGIN)
    return;
  // A pending tap would otherwise fire and close the menu as if the card had been tapped.
  pet_.loop().cancel(tapTimer_);
  tapTimer_ = 0;
  emit secondaryClick();
}

}  // namespace kv
