/*
 * Converts between physical pixels and each monitor's logical pixels, finds the monitor that holds
 * a point, and tests the cursor against hit rectangles. Every function is pure. A scale that is
 * not finite or not positive falls back to 1 or gives nullopt. Monitor lookups scan the list in
 * order and take the first match. hitPixels turns the rectangles that hitsAny tests into whole
 * pixels for the window system.
 */
#include "native/windows/geometry.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {
// Rejects NaN, infinity, zero and negatives, so no division below yields infinity or flips a sign.
bool usableScale(double s) { return std::isfinite(s) && s > 0; }

// Tests in the monitor's logical space, its physical bounds divided by its scale: bounds x 3840
// and w 2560 at scale 2 span 1920 to 3200.
bool holdsLogical(const Monitor& m, double x, double y) {
  const double s = usableScale(m.scale) ? m.scale : 1;
  const double left = m.bounds.x / s, top = m.bounds.y / s;
  const double right = left + m.bounds.w / s, bottom = top + m.bounds.h / s;
  return left <= x && x < right && top <= y && y < bottom;
}
}  // namespace

WorkArea workAreaOf(const Monitor& m) {
  const double s = usableScale(m.scale) ? m.scale : 1;
  WorkArea a;
  a.x = m.work.x / s;
  a.y = m.work.y / s;
  a.width = m.work.w / s;
  a.height = m.work.h / s;
  a.scale = s;
  a.monitor = m.name;
  return a;
}

std::optional<WorkArea> monitorAreaAt(const std::vector<Monitor>& monitors, double x, double y) {
  for (const Monitor& m : monitors) {
    if (holdsLogical(m, x, y)) return workAreaOf(m);
  }
  return std::nullopt;
}

std::optional<Monitor> monitorAtPhysical(const std::vector<Monitor>& monitors, PhysPoint p) {
  for (const Monitor& m : monitors) {
    const PhysRect& b = m.bounds;
    if (b.x <= p.x && p.x < b.x + b.w && b.y <= p.y && p.y < b.y + b.h) return m;
  }
  return std::nullopt;
}

double placementScale(const QRectF& window, const std::vector<Monitor>& monitors,
                      const std::optional<Monitor>& own, double ownScale,
                      const std::optional<Monitor>& carrying) {
  auto usable = [](double s) { return usableScale(s) ? s : 1.0; };
  // A carried window speaks the units of the monitor under the pointer, so that monitor wins
  // before any centre test.
  if (carrying) return usable(carrying->scale);
  // The pet's box may hang over its monitor's edge; the window's middle stays on it.
  const double x = window.center().x(), y = window.center().y();
  if (own && holdsLogical(*own, x, y)) return usable(own->scale);
  for (const Monitor& m : monitors) {
    if (holdsLogical(m, x, y)) return usable(m.scale);
  }
  return usable(ownScale);
}

std::optional<PointXY> relativeCursor(PhysPoint cursor, PhysPoint windowTopLeft, double scale) {
  if (!usableScale(scale)) return std::nullopt;
  // Both points are divided by the same scale: a cursor at 1000 and a top-left at 800, at scale 2,
  // give 100.
  return PointXY{cursor.x / scale - windowTopLeft.x / scale,
                 cursor.y / scale - windowTopLeft.y / scale};
}

bool hitsAny(const std::vector<HitRect>& rects, double cx, double cy) {
  for (const HitRect& r : rects) {
    if (r.x <= cx && cx <= r.x + r.w && r.y <= cy && cy <= r.y + r.h) return true;
  }
  return false;
}

std::optional<std::vector<PixelRect>> hitPixels(const std::vector<HitRect>& rects, double scale) {
  if (!usableScale(scale)) return std::nullopt;
  // Pixel p is inside when x <= p / scale <= x + w; the slack absorbs rounding of exact edges.
  constexpr double kSlack = 1e-9;
  auto bound = [](double v) { return std::clamp(v, double(-kPixelLimit), double(kPixelLimit)); };
  std::vector<PixelRect> out;
  for (const HitRect& r : rects) {
    // With x 10.5 and w 2 at scale 2, the span runs from ceil(21) = 21 to floor(25) = 25, giving
    // five pixels, with both edges included as hitsAny includes them.
    const double x0 = bound(std::ceil(r.x * scale - kSlack));
    const double x1 = bound(std::floor((r.x + r.w) * scale + kSlack));
    const double y0 = bound(std::ceil(r.y * scale - kSlack));
    const double y1 = bound(std::floor((r.y + r.h) * scale + kSlack));
    if (!(x1 >= x0 && y1 >= y0)) continue;  // also drops what a NaN made of it
    out.push_back(PixelRect{int(x0), int(y0), int(x1 - x0) + 1, int(y1 - y0) + 1});
  }
  return out;
}

bool farFrom(double cx, double cy, double width, double height) {
  // The comparisons are strict, so a cursor exactly kFarMargin outside still counts as near.
  return cx < -kFarMargin || cy < -kFarMargin || cx > width + kFarMargin ||
         cy > height + kFarMargin;
}

PhysPoint qtToPhysical(QPointF qt, QPointF origin, double dpr) {
  if (!usableScale(dpr)) dpr = 1;
  // Only distances from the screen origin scale: origin 1920, Qt x 2020 and dpr 1.5 give 2070.
  return {origin.x() + (qt.x() - origin.x()) * dpr, origin.y() + (qt.y() - origin.y()) * dpr};
}

PhysRect qtRectToPhysical(const QRectF& qt, QPointF origin, double dpr) {
  if (!usableScale(dpr)) dpr = 1;
  const PhysPoint tl = qtToPhysical(qt.topLeft(), origin, dpr);
  return {tl.x, tl.y, qt.width() * dpr, qt.height() * dpr};
}

QPointF physicalToQt(PhysPoint p, QPointF origin, double dpr) {
  if (!usableScale(dpr)) dpr = 1;
  return {origin.x() + (p.x - origin.x()) / dpr, origin.y() + (p.y - origin.y()) / dpr};
}

}  // namespace kv
