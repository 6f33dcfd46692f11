#include "common/records.h"

#include <gtest/gtest.h>

#include <climits>

using namespace kv;

TEST(Records, WholeNumbersBeyondTheirTypeAreClampedNotWrapped) {
  struct Case {
    double in;
    int want;
  } cases[] = {{3, 3}, {2.9, 2}, {1e12, INT_MAX}, {-1e12, INT_MIN}, {1e300, INT_MAX}};
  for (const Case& c : cases) {
    EXPECT_EQ(trayStateFrom({{"unread", c.in}}).unread, c.want) << c.in;
    EXPECT_EQ(apiReplyFrom({{"status", c.in}, {"body", ""}}).status, c.want) << c.in;
  }
  EXPECT_EQ(windowRecordFrom({{"id", 1e300}}).id, LLONG_MAX);
  EXPECT_EQ(windowRecordFrom({{"id", 4294967295.0}}).id, 4294967295LL);
}
