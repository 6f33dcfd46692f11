// Size unit, box geometry, walk range and the quiet test of the pet window.
#include <QDateTime>
#include <QWidget>
#include <cmath>

#include "ui/notices.h"
#include "ui/pet-window/pet_window.h"

namespace kv {

// Without a window the sizes fall back to the WINDOW_W and WINDOW_H constants, so geometry can be
// computed before the window exists.
double PetWindow::clientW() const { return window_ ? window_->width() : WINDOW_W; }
double PetWindow::clientH() const { return window_ ? window_->height() : WINDOW_H; }
// Centres the box and rounds to a whole pixel: a client width of 200 and a box width of 120 give
// 40.
double PetWindow::boxX() const { return std::round((clientW() - boxW()) / 2); }
double PetWindow::boxY() const { return clientH() - boxH() - FLOOR_MARGIN; }

// On a window perch, the window's top is placed so that the box bottom (clientH minus
// FLOOR_MARGIN) lands on perch.top. Otherwise the window's bottom lands on the work area's bottom.
double PetWindow::floorY() const {
  if (s_.perch.isWindow()) return s_.perch.top - clientH() + FLOOR_MARGIN;
  return s_.area.y + s_.area.height - clientH();
}

// Window x at which the box's left edge meets the perch's or the area's left bound. boxX is
// subtracted because the box sits inside the window.
double PetWindow::minX() const {
  return (s_.perch.isWindow() ? s_.perch.left : s_.area.x) - boxX();
}

double PetWindow::maxX() const {
  return (s_.perch.isWindow() ? s_.perch.right : s_.area.x + s_.area.width) - boxX() - boxW();
}

bool PetWindow::quietNow() const {
  // Do-not-disturb or a busy screen always counts as quiet. Without a session there are no
  // quiet-hour prefs, so it is not quiet.
  if (dndActive() || s_.busyScreen) return true;
  if (!s_.session) return false;
  // Local time of the loop's clock, so that quiet hours follow injected time.
  const QTime local = QDateTime::fromMSecsSinceEpoch(loop_.wallMs()).time();
  return notices::inQuiet(s_.session->device.prefs.quiet, local);
}

QString PetWindow::emotionKey() const {
  if (s_.pet && !s_.pet->emotion.key.isEmpty()) return s_.pet->emotion.key;
  return QStringLiteral("calm");
}

// Play is refused while the pet is held, in the air, hidden, leaving or away. Every other mode
// allows it.
bool PetWindow::canPlay() const {
  switch (s_.mode) {
    case PetMode::held:
    case PetMode::air:
    case PetMode::hide:
    case PetMode::leaving:
    case PetMode::away:
      return false;
    default:
      return true;
  }
}

}  // namespace kv
