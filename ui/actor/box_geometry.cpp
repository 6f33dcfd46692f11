/*
 * Works out where a pet's box sits in its window. `sized` scales the frame by `unit` and lifts it
 * `FLOOR_MARGIN` off the client bottom; `centred` and `beside` only pick `x`, rounded to a whole
 * pixel.
 */
#include "ui/actor/box_geometry.h"

#include <cmath>

#include "ui/engine/outfit.h"

namespace kv::actor {

namespace {
BoxGeometry sized(double unit, double clientH) {
  BoxGeometry b;
  b.unit = unit;
  b.w = engine::FRAME_W * unit;
  b.h = engine::FRAME_H * unit;
  b.y = clientH - b.h - FLOOR_MARGIN;
  return b;
}
}  // namespace

BoxGeometry BoxGeometry::centred(double unit, double clientW, double clientH) {
  BoxGeometry b = sized(unit, clientH);
  b.x = std::round((clientW - b.w) / 2);
  return b;
}

BoxGeometry BoxGeometry::beside(double unit, double clientW, double clientH, int side) {
  BoxGeometry b = sized(unit, clientH);
  const double middle = clientW / 2;
  // For example, with clientW 400 and w 128, the left side gives x 68 and the right side gives x
  // 204.
  b.x = std::round(side < 0 ? middle - BESIDE_GAP - b.w : middle + BESIDE_GAP);
  return b;
}

HitRect BoxGeometry::hitRect(double margin) const {
  // Height gains the margin only once, so the box's bottom edge stays where it is.
  return HitRect{std::round(x - margin), std::round(y - margin), std::round(w + 2 * margin),
                 std::round(h + margin)};
}

}  // namespace kv::actor
