#include "ui/native/desktop_coords.h"

#include <cmath>
#include <limits>

namespace kv {

namespace {

double distanceTo(const QRectF& r, QPointF p) {
  const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
  const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
  return std::hypot(dx, dy);
}

}  // namespace

DesktopPoint desktopPoint(QPointF q, const std::vector<QtScreen>& screens) {
  const QtScreen* on = nullptr;
  double nearest = std::numeric_limits<double>::infinity();
  for (const QtScreen& s : screens) {
    const QRectF& g = s.geometry;
    // Right and bottom edges belong to the next screen.
    if (g.left() <= q.x() && q.x() < g.right() && g.top() <= q.y() && q.y() < g.bottom()) {
      on = &s;
      break;
    }
    if (const double d = distanceTo(g, q); d < nearest) {
      nearest = d;
      on = &s;
    }
  }
  if (!on) return DesktopPoint{q, q, 1, {}, {}};
  const double r = std::isfinite(on->ratio) && on->ratio > 0 ? on->ratio : 1;
  const QPointF origin = on->geometry.topLeft();
  // Every point of a screen moves by the same offset, its work area's corners too.
  const QPointF shift = origin / r - origin;
  return DesktopPoint{q + shift, origin + (q - origin) * r, r, on->available.translated(shift),
                      on->name};
}

}  // namespace kv
