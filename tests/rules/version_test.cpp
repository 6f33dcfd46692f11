/*
 * Checks version comparison and the rule for forcing an update. compareVersion reads only the
 * first three dot-separated parts. For each part it takes the leading digits, and a part that is
 * missing, empty or starts with a non-digit counts as 0. mustUpdate forces an update only when the
 * minimum is exactly three numeric parts and is above the running version.
 */
#include "common/version.h"

#include <gtest/gtest.h>

using namespace kv;

// Parts of 23 digits still compare by value, so 99…9 must beat 99…8 without overflowing.
TEST(Version, CompareUsesThreeLeadingNumberParts) {
  const struct {
    const char *a, *b;
    int want;
  } cases[] = {
      {"1.0.9", "1.0.10", -1},
      {"1.2", "1.2.0", 0},
      {"1.2.3.9", "1.2.3", 0},
      {"2.0.0", "1.99.99", 1},
      {"1.0.9-beta", "1.0.9", 0},  // leading digits only
      {"v1.0.0", "0.0.0", 0},      // no leading digit: 0
      {"", "0.0.0", 0},
      {"1..3", "1.0.3", 0},
      {"007.1", "7.1", 0},
      {"1.0.99999999999999999999999", "1.0.99999999999999999999998", 1},
      {"1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.9", "1.0.0",
       0},
      {"........................................", "0.0.1", -1},
  };
  // Each case is checked in both orders, so swapping the arguments must negate the result.
  for (const auto& c : cases) {
    EXPECT_EQ(compareVersion(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.want)
        << c.a << " vs " << c.b;
    EXPECT_EQ(compareVersion(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.want)
        << c.b << " vs " << c.a;
  }
}

// A running version of "garbage" reads as 0.0.0, so a well-formed 0.0.1 still forces an update. A
// malformed minimum never does, whether it has stray spaces, a missing or fourth part, or a prefix
// or suffix.
TEST(Version, OnlyAWellFormedMinimumForcesAnUpdate) {
  const struct {
    const char *running, *minimum;
    bool force;
  } cases[] = {
      {"1.0.9", "1.1.0", true},   {"1.0.9", "1.0.9", false},    {"1.0.9", "1.0.8", false},
      {"1.0.9", "1.1", false},    {"1.0.9", "", false},         {"1.0.9", "1.1.0.0", false},
      {"1.0.9", " 1.1.0", false}, {"1.0.9", "1.1.0 ", false},   {"1.0.9", "1..0", false},
      {"1.0.9", "v1.1.0", false}, {"1.0.9", "1.1.0-rc", false}, {"1.0.9", "1.1.", false},
      {"garbage", "0.0.1", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mustUpdate(QString::fromUtf8(c.running), QString::fromUtf8(c.minimum)), c.force)
        << c.running << " < " << c.minimum;
}
