/*
 * Checks that a box scales with the unit and is placed inside a 300-pixel-high client: centred at
 * units 1.5, 2 and 2.5, with an odd client width, and beside the middle on either side. Each case
 * also checks the floor margin and the hit rectangle.
 */
#include "ui/actor/box_geometry.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::actor;

TEST(BoxGeometryTest, BoxesFollowTheUnitAndTheClientSize) {
  struct Case {
    const char* what;
    BoxGeometry box;
    double w, h, x, y;
    // The hit rectangle grows the box by the margin on every side: the small box at 82,212 with
    // size 96x84 gives 74,204 with size 112x92.
    HitRect hit;  // with a margin of 8
  } cases[] = {
      {"small", BoxGeometry::centred(1.5, 260, 300), 96, 84, 82, 212, {74, 204, 112, 92}},
      {"medium", BoxGeometry::centred(2, 260, 300), 128, 112, 66, 184, {58, 176, 144, 120}},
      {"large", BoxGeometry::centred(2.5, 260, 300), 160, 140, 50, 156, {42, 148, 176, 148}},
      // An odd leftover is rounded: (261 - 128) / 2 = 66.5.
      {"odd width", BoxGeometry::centred(2, 261, 300), 128, 112, 67, 184, {59, 176, 144, 120}},
      {"left of the middle",
       BoxGeometry::beside(2, 300, 300, -1),
       128,
       112,
       18,
       184,
       {10, 176, 144, 120}},
      {"right of the middle",
       BoxGeometry::beside(1.5, 300, 300, 1),
       96,
       84,
       154,
       212,
       {146, 204, 112, 92}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.box.w, c.w);
    EXPECT_EQ(c.box.h, c.h);
    EXPECT_EQ(c.box.x, c.x);
    EXPECT_EQ(c.box.y, c.y);
    // The feet stand FLOOR_MARGIN above the window's bottom.
    EXPECT_EQ(c.box.y + c.box.h + FLOOR_MARGIN, 300);
    EXPECT_EQ(c.box.hitRect(8), c.hit);
  }
}
