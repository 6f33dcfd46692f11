#pragma once
// Qt's global positions and the desktop's logical pixels. Qt keeps every screen's native
// top-left and scales distances from it by that screen's ratio; the desktop divides each
// monitor's physical pixels by its own scale. With monitors of different scales the two differ
// by hundreds of pixels, so a pointer position is converted once, where it leaves Qt, and the
// interface layer speaks desktop pixels everywhere else.

#include <QPointF>
#include <QRectF>
#include <vector>

namespace kv {

struct QtScreen {
  QRectF geometry;  // in Qt's global coordinates
  double ratio = 1;
};

// The screen holding the point (the nearest one when it lies between screens) converts it:
// physical = top-left + (point - top-left) * ratio, then divided by the ratio. Without
// screens the point is returned as it is.
QPointF toDesktop(QPointF qtGlobal, const std::vector<QtScreen>& screens);
// Over the application's screens as Qt lists them now.
QPointF toDesktop(QPointF qtGlobal);

}  // namespace kv
