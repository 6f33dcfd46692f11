#include "native/windows/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kv;

namespace {
Monitor monitor(const char* name, double x, double y, double w, double h, double scale,
                double taskbar = 0) {
  return Monitor{QString::fromLatin1(name), {x, y, w, h}, {x, y, w, h - taskbar}, scale};
}
}  // namespace

TEST(WorkAreaGeometry, DividesEachNumberByTheMonitorsOwnScale) {
  const WorkArea a =
      workAreaOf(Monitor{"\\\\.\\DISPLAY1", {0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 1.5});
  EXPECT_DOUBLE_EQ(a.x, 0);
  EXPECT_DOUBLE_EQ(a.y, 0);
  EXPECT_NEAR(a.width, 1706.67, 0.01);
  EXPECT_NEAR(a.height, 933.33, 0.01);
  EXPECT_DOUBLE_EQ(a.scale, 1.5);
  EXPECT_EQ(a.monitor, "\\\\.\\DISPLAY1");

  // A monitor right of a 100 % primary keeps its own scale for its left edge.
  const WorkArea b =
      workAreaOf(Monitor{"", {1920, -200, 2500, 1500}, {1920, -160, 2500, 1420}, 1.25});
  EXPECT_DOUBLE_EQ(b.x, 1536);
  EXPECT_DOUBLE_EQ(b.y, -128);
  EXPECT_DOUBLE_EQ(b.width, 2000);
  EXPECT_DOUBLE_EQ(b.height, 1136);
  EXPECT_EQ(b.monitor, "");
}

TEST(WorkAreaGeometry, MonitorAtAPointUsesFullLogicalBoundsAndHalfOpenEdges) {
  // Side by side, touching at x 1920; a third one apart with a gap, at 200 %.
  const std::vector<Monitor> monitors = {
      monitor("left", 0, 0, 1920, 1080, 1, 40),
      monitor("right", 1920, 0, 1920, 1080, 1, 40),
      monitor("far", 8000, 0, 3840, 2160, 2),
  };
  struct Case {
    double x, y;
    const char* want;  // nullptr: no monitor
  } cases[] = {
      {0, 0, "left"},
      {1919.5, 1079.9, "left"},
      {1920, 500, "right"},  // the shared edge
                             // belongs to the
                             // right-hand monitor
      {100, 1060, "left"},   // over the taskbar: full bounds count, not the work area
      {3840, 10, nullptr},   // right edge of the last touching monitor
      {3900, 10, nullptr},   // the gap before the far monitor
      {4000, 10, "far"},     // 8000 / 2
      {5919, 1079, "far"},
      {5920, 10, nullptr},
      {-1, 10, nullptr},
      {10, 1080, nullptr},
  };
  for (const Case& c : cases) {
    const auto got = monitorAreaAt(monitors, c.x, c.y);
    if (!c.want) {
      EXPECT_FALSE(got.has_value()) << c.x << "," << c.y;
    } else {
      ASSERT_TRUE(got.has_value()) << c.x << "," << c.y;
      EXPECT_EQ(got->monitor, QString::fromLatin1(c.want)) << c.x << "," << c.y;
    }
  }
  const auto left = monitorAreaAt(monitors, 5, 5);
  EXPECT_DOUBLE_EQ(left->height, 1040);  // the answer is the work area
  EXPECT_FALSE(monitorAreaAt({}, 0, 0).has_value());
}

TEST(WorkAreaGeometry, CursorRelativeToWindowInLogicalPixels) {
  const auto p = relativeCursor({300, 450}, {150, 600}, 1.5);
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->x, 100);
  EXPECT_DOUBLE_EQ(p->y, -100);  // outside the window: negative
  EXPECT_FALSE(relativeCursor({1, 1}, {0, 0}, 0).has_value());
}

TEST(WorkAreaGeometry, HitTestCountsEdgesAsInside) {
  const std::vector<HitRect> rects = {{10, 20, 30, 40}, {100.5, 0, 0.5, 0.5}};
  struct Case {
    double x, y;
    bool inside;
  } cases[] = {
      {10, 20, true}, {40, 60, true},   {40.01, 60, false},  {9.99, 30, false},
      {25, 60, true}, {101, 0.5, true}, {101.1, 0.5, false}, {-5, -5, false},
  };
  for (const Case& c : cases) EXPECT_EQ(hitsAny(rects, c.x, c.y), c.inside) << c.x << "," << c.y;
  EXPECT_FALSE(hitsAny({}, 0, 0));
}

// The pixels handed to the window system are exactly those where the cursor hit test finds
// the cursor inside: checked pixel by pixel around each rectangle.
TEST(WorkAreaGeometry, HitPixelsAreThePixelsTheHitTestCountsInside) {
  const std::vector<std::pair<HitRect, double>> cases = {
      {{60, 80, 100, 90}, 1}, {{10.2, 0, 5, 5}, 1.5}, {{2, 2, 0, 0}, 1},
      {{0.2, 0, 0.3, 4}, 1},  {{-3, -3, 6, 6}, 1.25}, {{7, 1, 3.3, 2}, 2},
  };
  for (const auto& [rect, scale] : cases) {
    const auto pixels = hitPixels({rect}, scale);
    ASSERT_TRUE(pixels.has_value());
    for (int py = -10; py < 260; ++py) {
      for (int px = -10; px < 260; ++px) {
        bool inRegion = false;
        for (const PixelRect& p : *pixels)
          inRegion |= px >= p.x && px < p.x + p.w && py >= p.y && py < p.y + p.h;
        ASSERT_EQ(inRegion, hitsAny({rect}, px / scale, py / scale))
            << rect.x << "," << rect.y << " " << rect.w << "x" << rect.h << " @" << scale
            << " pixel " << px << "," << py;
      }
    }
  }
  EXPECT_EQ(hitPixels({{60, 80, 100, 90}}, 1), (std::vector<PixelRect>{{60, 80, 101, 91}}));
  EXPECT_EQ(hitPixels({}, 1), std::vector<PixelRect>{});
  EXPECT_EQ(hitPixels({{5, 5, -2, 4}}, 1), std::vector<PixelRect>{}) << "negative size: none";
  // What 16 bits cannot hold is cut to what they can; a scale that maps nothing is refused.
  EXPECT_EQ(hitPixels({{-1e12, 0, 2e12, 1e300}}, 1),
            (std::vector<PixelRect>{{-kPixelLimit, 0, 2 * kPixelLimit + 1, kPixelLimit + 1}}));
  for (const double bad : {0.0, -1.0, std::nan(""), HUGE_VAL})
    EXPECT_FALSE(hitPixels({{0, 0, 1, 1}}, bad).has_value()) << bad;
}

TEST(WorkAreaGeometry, FarMeansMoreThan160PixelsOutsideOnAnySide) {
  struct Case {
    double x, y;
    bool far;
  } cases[] = {
      {-160, 0, false}, {-161, 0, true}, {0, -160.5, true}, {260 + 160, 300, false},
      {421, 0, true},   {0, 461, true},  {130, 150, false},
  };
  for (const Case& c : cases) EXPECT_EQ(farFrom(c.x, c.y, 260, 300), c.far) << c.x << "," << c.y;
}

TEST(WorkAreaGeometry, QtCoordinatesScaleAboutTheScreenOrigin) {
  // A 200 % screen whose native top-left is (1920, 0): Qt keeps the origin, halves distances.
  const PhysPoint phys = qtToPhysical(QPointF(2020, 50), QPointF(1920, 0), 2);
  EXPECT_DOUBLE_EQ(phys.x, 2120);
  EXPECT_DOUBLE_EQ(phys.y, 100);
  const QPointF back = physicalToQt(phys, QPointF(1920, 0), 2);
  EXPECT_DOUBLE_EQ(back.x(), 2020);
  EXPECT_DOUBLE_EQ(back.y(), 50);
}
