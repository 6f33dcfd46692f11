// The per-frame rules must not touch the heap: the frame loop runs them at 60 Hz for hours.
#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "ui/engine/physics.h"
#include "ui/interact.h"

using namespace kv;
using namespace kv::engine;

TEST(PerFrameRules, AllocateNothing) {
  // The counter itself must see allocations, or a pass would prove nothing.
  {
    test::AllocCount probe;
    // A direct call: optimisers may drop a new-expression whose result is unused.
    void* p = ::operator new(sizeof(int));
    ::operator delete(p);
    ASSERT_EQ(probe.count(), 1u);
  }
  Body body = bodyNew(100, 300, 12, 8, 0, 1000);
  Swing swing = swingNew();
  StrokeTracker stroke = strokeNew();
  (void)landSteps(ImpactLevel::crash);  // the constant tables are built once, up front
  double sink = 0;

  test::AllocCount count;
  for (int frame = 0; frame < 2000; ++frame) {
    const StepOutcome o = bodyStep(body);
    swingDrive(swing, frame % 7 - 3);
    swingStep(swing);
    const AirTransform t = airTransform(frame % 2, swing.angle, body.lift, body.vx);
    const bool stroked = strokeFeed(stroke, frame % 2 ? 100 : 120, frame * 16);
    sink += o.impact + t.r + stroked + landSteps(impactLevel(o.impact)).size();
  }
  EXPECT_EQ(count.count(), 0u);
  EXPECT_GT(sink, 0);
}
