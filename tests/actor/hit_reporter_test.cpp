/*
 * Checks that HitReporter adds the rectangles of every added HitSource to the caller's own list,
 * and calls its send callback only when that combined list differs from the one last sent.
 * report() returns whether it sent, and lastSent() holds the list that went out last. Views has a
 * rectangle list the test can change, so it can feed fractional, empty and NaN rectangles.
 * ViewObject is also a QObject, which lets the second test destroy it and see the reporter drop
 * it.
 */
#include "ui/actor/hit_reporter.h"

#include <gtest/gtest.h>

#include <QObject>
#include <limits>
#include <memory>

using namespace kv;
using namespace kv::actor;

namespace {
struct Views : HitSource {
  std::vector<QRectF> rects;
  std::vector<QRectF> hitRects() const override { return rects; }
};
struct ViewObject : QObject, HitSource {
  std::vector<QRectF> hitRects() const override { return {QRectF(0, 0, 10, 10)}; }
};
}  // namespace

TEST(HitReporterTest, SendsOnlyWhenTheRectanglesChange) {
  std::vector<std::vector<HitRect>> sent;
  HitReporter reporter([&](const std::vector<HitRect>& r) { sent.push_back(r); });
  Views views;
  reporter.add(views);
  const HitRect box{58, 176, 144, 120};
  EXPECT_TRUE(reporter.report({box}));
  EXPECT_FALSE(reporter.report({box}));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::vector<HitRect>{box});

  // A shown view joins, rounded outwards to whole pixels; empty and broken ones do not.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  views.rects = {QRectF(10.6, 20.2, 100.1, 40.5), QRectF(5, 5, 0, 10), QRectF(nan, 1, 5, 5)};
  reporter.report({box});
  ASSERT_EQ(sent.size(), 2u);
  // (10.6, 20.2, 100.1, 40.5) reaches 110.7 and 60.7. The corner floors to (10, 20) and the far
  // edges ceil to 111 and 61, giving 101 x 41.
  EXPECT_EQ(sent[1], (std::vector<HitRect>{box, HitRect{10, 20, 101, 41}}));
  // The window's own rectangle gone (the pet on a trip): only the view takes the mouse.
  reporter.report({});
  reporter.report({});
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], (std::vector<HitRect>{HitRect{10, 20, 101, 41}}));
  reporter.remove(views);
  reporter.report({});
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_TRUE(sent[3].empty());
}

TEST(HitReporterTest, ADestroyedViewLeavesTheReport) {
  int sends = 0;
  HitReporter reporter([&](const std::vector<HitRect>&) { ++sends; });
  auto view = std::make_unique<ViewObject>();
  reporter.add(*view);
  reporter.add(*view);  // once only
  reporter.report({});
  ASSERT_TRUE(reporter.lastSent());
  EXPECT_EQ(reporter.lastSent()->size(), 1u);
  view.reset();
  reporter.report({});
  EXPECT_EQ(sends, 2);
  EXPECT_TRUE(reporter.lastSent()->empty());
}
