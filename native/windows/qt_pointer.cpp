/*
 * Reads the cursor and left button through Qt, mapping the cursor into physical pixels with its
 * screen's origin and device pixel ratio.
 */
#include "native/windows/qt_pointer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "native/windows/geometry.h"

namespace kv {

std::optional<ScreenPoint> QtPointer::cursor() {
  if (!qGuiApp) return std::nullopt;
  const QPoint p = QCursor::pos();
  const QScreen* s = QGuiApplication::screenAt(p);
  // A point on no screen is mapped with the primary screen's origin and ratio.
  if (!s) s = QGuiApplication::primaryScreen();
  if (!s) return std::nullopt;
  const PhysPoint phys = qtToPhysical(p, s->geometry().topLeft(), s->devicePixelRatio());
  // Rounded to whole pixels.
  return ScreenPoint{qRound(phys.x), qRound(phys.y)};
}

std::optional<bool> QtPointer::leftButtonDown() {
  if (!qGuiApp) return std::nullopt;
  return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

}  // namespace kv
