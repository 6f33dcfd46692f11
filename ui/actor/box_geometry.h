#pragma once
// Where a pet's box lies in its window: one 64 x 56 frame times the size unit, standing on the
// window's bottom with a small margin under its feet. Logical window pixels.

#include <QRectF>

#include "common/records.h"

namespace kv::actor {

inline constexpr double FLOOR_MARGIN = 4;  // transparent rows under the box's feet
inline constexpr double BESIDE_GAP = 4;    // between a box and the window's middle

struct BoxGeometry {
  double unit = 0;  // logical pixels per sprite pixel
  double w = 0, h = 0;
  double x = 0, y = 0;  // top-left inside the window

  // Centred across a client area of clientW x clientH, on whole pixels.
  static BoxGeometry centred(double unit, double clientW, double clientH);
  // Two pets in one window: side < 0 ends BESIDE_GAP left of the middle, side > 0 starts
  // BESIDE_GAP right of it.
  static BoxGeometry beside(double unit, double clientW, double clientH, int side);

  QRectF rect() const { return QRectF(x, y, w, h); }
  // The rectangle that takes the mouse: the box widened by `margin` left, right and above,
  // on whole pixels.
  HitRect hitRect(double margin) const;
  bool operator==(const BoxGeometry&) const = default;
};

}  // namespace kv::actor
