#pragma once
// Qt's global positions and the desktop's logical pixels. Qt keeps every screen's native
// top-left and scales distances from it by that screen's ratio; the desktop divides each
// monitor's physical pixels by its own scale. With monitors of different scales the two differ
// by hundreds of pixels, so a pointer position is converted once, where it leaves Qt, and the
// interface layer speaks desktop pixels everywhere else.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

namespace kv {

struct QtScreen {
  QRectF geometry;  // in Qt's global coordinates
  double ratio = 1;
  QRectF available;  // its work area, in Qt's global coordinates
  QString name;
};

// A pointer position on the desktop: its logical pixels, the physical pixel they stand for and
// the monitor holding it. Logical positions jump where monitors of different scales meet;
// physical ones follow the hand. Logical bounds of such monitors overlap, so the monitor is
// known only here, where Qt still tells which screen the point is on.
struct DesktopPoint {
  QPointF logical;
  QPointF physical;
  double scale = 1;
  QRectF area;  // that monitor's work area in logical desktop pixels; empty when unknown
  QString monitor;
};

// The screen holding the point (the nearest one when it lies between screens) converts it:
// physical = top-left + (point - top-left) * ratio, then divided by the ratio. Without
// screens the point is taken as physical and logical at scale 1.
DesktopPoint desktopPoint(QPointF qtGlobal, const std::vector<QtScreen>& screens);
inline QPointF toDesktop(QPointF qtGlobal, const std::vector<QtScreen>& screens) {
  return desktopPoint(qtGlobal, screens).logical;
}
// Over the application's screens as Qt lists them now.
DesktopPoint desktopPoint(QPointF qtGlobal);
inline QPointF toDesktop(QPointF qtGlobal) { return desktopPoint(qtGlobal).logical; }

}  // namespace kv
