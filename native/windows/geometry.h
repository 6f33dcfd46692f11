#pragma once
// Pure geometry of the transparent windows: work areas in logical pixels per monitor scale,
// the cursor relative to a window, hit testing and the "far from the pet" test.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

#include "common/records.h"

namespace kv {

struct PhysPoint {
  double x = 0, y = 0;
};

struct PhysRect {
  double x = 0, y = 0, w = 0, h = 0;
};

// One monitor as the system reports it: physical bounds and work area, and its scale factor.
struct Monitor {
  QString name;
  PhysRect bounds;
  PhysRect work;
  double scale = 1;
};

// Each of the four numbers is divided by the monitor's own scale factor.
WorkArea workAreaOf(const Monitor& m);

// The first monitor whose logical bounds contain the point; right and bottom edges are
// outside, so a shared edge belongs to the next monitor.
std::optional<WorkArea> monitorAreaAt(const std::vector<Monitor>& monitors, double x, double y);

// The monitor whose physical bounds hold the point (right and bottom edges outside).
std::optional<Monitor> monitorAtPhysical(const std::vector<Monitor>& monitors, PhysPoint p);

// The scale that turns a window's top-left at desktop logical (x, y) into a physical pixel. A
// logical position is the physical one divided by the scale of the monitor it lies on, so
// the monitor holding the window's centre decides: the window's own when its logical bounds
// hold it (with mixed scales they can overlap another's), else the first that does; on none,
// the window's own scale. The window is given logical, at (x, y). While the page carries the
// window with the pointer it speaks the units of the monitor under the pointer: pass that one
// as carrying, and its scale is used.
double placementScale(const QRectF& window, const std::vector<Monitor>& monitors,
                      const std::optional<Monitor>& own, double ownScale,
                      const std::optional<Monitor>& carrying);

// Cursor relative to a window's top-left, both physical, in the window's logical pixels;
// nullopt for an unusable scale factor.
std::optional<PointXY> relativeCursor(PhysPoint cursor, PhysPoint windowTopLeft, double scale);

// Edges count as inside.
bool hitsAny(const std::vector<HitRect>& rects, double cx, double cy);

// Whole pixels of a window, relative to its top-left.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};
constexpr int kPixelLimit = 32767;  // what a window system's 16-bit coordinates hold
// The physical pixels at which hitsAny() finds the cursor inside, for a window of that scale:
// empty rectangles are left out, the rest kept within +-kPixelLimit. Nullopt for an unusable
// scale factor.
std::optional<std::vector<PixelRect>> hitPixels(const std::vector<HitRect>& rects, double scale);

constexpr double kFarMargin = 160;
// True when the cursor is more than the margin outside a window of the given logical size.
bool farFrom(double cx, double cy, double width, double height);

// Qt's desktop coordinates keep every screen's native top-left and scale distances from it by
// that screen's device pixel ratio; these map between them and physical pixels.
PhysPoint qtToPhysical(QPointF qt, QPointF screenOrigin, double dpr);
QPointF physicalToQt(PhysPoint p, QPointF screenOrigin, double dpr);
// A rectangle in Qt's coordinates on the screen with that origin and ratio, in physical pixels.
PhysRect qtRectToPhysical(const QRectF& qt, QPointF screenOrigin, double dpr);

}  // namespace kv
