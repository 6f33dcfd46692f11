/*
 * Tests for the choreography helpers. `resolve` turns a key, an optional record set and an action
 * table into a `Play`, following fallbacks and working out the length. `pickIdle` and `reaction`
 * choose keys from weighted or plain lists using an injected roll. `motionStep` reads six-number
 * groups, and `actionsFrom` decodes frame tables. The cases are checked against the shared
 * `kActions` table, and the `fixed` helper makes every roll deterministic.
 */
#include "ui/engine/choreo.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace kv::engine;

namespace {
// If `choreoFrom` rejects the JSON, this fails the test but still returns an empty `Choreo`, so
// the remaining checks run instead of aborting.
Choreo parse(const char* json) {
  auto c = choreoFrom(QJsonDocument::fromJson(json).object());
  EXPECT_TRUE(c.has_value());
  return c.value_or(Choreo{});
}
// Returns a random source that yields `v` on every draw, so weighted and list picks land on a
// known entry.
kv::Rand fixed(double v) {
  return [v] { return v; };
}
// Idle has 4 frames, one has 1 and happy has 3. The expected lengths multiply these counts, e.g.
// idle 4 x 300 x 2 = 2400 and happy 3 x 300 x 2 = 1800.
const ActionTable kActions{{"idle", {0, 1, 2, 3}}, {"one", {4}}, {"happy", {11, 12, 13}}};
}  // namespace

TEST(Resolve, LengthsFollowTheRequestedDuration) {
  // Steps come in groups of six numbers. Spin's 30 numbers are 5 steps, once's 12 are 2 steps, and
  // never's 6 are 1 step. Once's 2 x 100 x 1 loop gives 200.
  const Choreo c = parse(R"({"items":[
    {"key":"one","interval":50},
    {"key":"spin","base":"happy","steps":[1,0,1,1,0,0, 2,0,1,1,0,0, 3,0,1,1,0,0, 4,0,1,1,0,0, 5,0,1,1,0,0],
     "step_ms":120,"loops":2},
    {"key":"once","base":"happy","steps":[0,0,1,1,0,0, 0,0,1,1,0,0],"step_ms":100,"loops":0},
    {"key":"never","base":"happy","steps":[0,0,1,1,0,0],"step_ms":100,"loops":-4}]})");
  // An `ms` of -1 asks for the natural length. `frames` is the action-table key whose frames play,
  // which for a composite is its base rather than its own key.
  struct Case {
    const Choreo* choreo;
    const char* key;
    double ms;
    const char* frames;
    double want;
  } cases[] = {
      {nullptr, "idle", -1, "idle", 2400},  // 4 x 300 x 2
      {nullptr, "idle", 0, "idle", 0},     {nullptr, "idle", 5000, "idle", 5000},
      {nullptr, "idle", 100, "idle", 100},  // shorter than its own length: used unchanged
      {&c, "one", -1, "one", 600},          // 1 x 100 x 2 raised to 600
      {&c, "spin", -1, "happy", 1200},      // 5 steps x 120 x 2 loops
      {&c, "spin", 500, "happy", 1200},    {&c, "spin", 3000, "happy", 3000},
      {&c, "spin", 0, "happy", 0},         {&c, "once", -1, "happy", 200},  // loops 0 counts as 1
      {&c, "never", -1, "happy", 100},  // negative loops count as 1
  };
  // Every case must also report at least one loop, including the record whose loops field is
  // negative.
  for (const Case& k : cases) {
    const Play p = resolve(k.choreo, kActions, k.key, k.ms);
    EXPECT_EQ(p.frames, k.frames) << k.key << " " << k.ms;
    EXPECT_DOUBLE_EQ(p.ms, k.want) << k.key << " " << k.ms;
    EXPECT_GE(p.loops, 1);
  }
  // A composite keeps its own key, loop count and step time while its frames come from the base
  // "happy".
  const Play spin = resolve(&c, kActions, "spin", -1);
  EXPECT_EQ(spin.key, "spin");
  EXPECT_EQ(spin.loops, 2);
  EXPECT_DOUBLE_EQ(spin.stepMs, 120);
  EXPECT_TRUE(spin.composite());
  // The record's interval of 50 is carried into the play unchanged, even though the expected
  // length of "one" is 600.
  EXPECT_DOUBLE_EQ(resolve(&c, kActions, "one", -1).interval, 50);
}

// Each record probes one way a lookup can fail over to another key or to the default idle play.
TEST(Resolve, FallbacksAndTheDefault) {
  const Choreo c = parse(R"({"items":[
    {"key":"idle","base":"happy","steps":[0,0,1,1,0,0],"step_ms":100},
    {"key":"nobase","base":"missing","steps":[0,0,1,1,0,0],"step_ms":100,"fallback":"happy"},
    {"key":"self","fallback":"self"},
    {"key":"a","fallback":"b"},{"key":"b","fallback":"c"},{"key":"c","fallback":"d"},
    {"key":"d","fallback":"happy"},
    {"key":"x","fallback":"y"},{"key":"y","fallback":"x"},
    {"key":"short","base":"happy","steps":[0,0,1,1,0],"step_ms":100,"fallback":"one"},
    {"key":"nostep","base":"happy","steps":[0,0,1,1,0,0],"step_ms":0}]})");
  // `key_out` is the key the play ends on after any fallbacks.
  struct Case {
    const char* key;
    double ms;
    const char* key_out;
    const char* frames;
    double want;
  } cases[] = {
      {"idle", -1, "idle", "idle", 2400},  // own frames beat a composite of the same key
      {"nobase", -1, "happy", "happy", 1800},
      {"self", -1, "idle", "idle", 0},  // stops at once: the default, until replaced
      {"a", 500, "idle", "idle", 500},  // the 4th hop is never taken
      {"b", -1, "happy", "happy", 1800},
      {"x", -1, "idle", "idle", 0},      // a cycle ends in the default
      {"short", -1, "one", "one", 600},  // fewer than 6 numbers is no composite
      {"nostep", 0, "idle", "idle", 0},
      {"shake", -1, "idle", "idle", 0},
  };
  // Chains: "b" reaches happy in three hops (c, d, happy), so it plays 3 x 300 x 2 = 1800. "a"
  // would need a fourth hop, so it ends in the default and keeps the requested 500.
  for (const Case& k : cases) {
    const Play p = resolve(&c, kActions, k.key, k.ms);
    EXPECT_EQ(p.key, k.key_out) << k.key;
    EXPECT_EQ(p.frames, k.frames) << k.key;
    EXPECT_DOUBLE_EQ(p.ms, k.want) << k.key;
  }
  // No record at all: the default names "idle" even when the table has none.
  const Play none = resolve(nullptr, {}, "walk", -1);
  EXPECT_EQ(none.key, "idle");
  EXPECT_EQ(none.ms, 0);
  EXPECT_TRUE(none.steps.empty());
}

// Records with huge, textual or NaN fields must still resolve to a usable play.
TEST(Resolve, AbsurdRecordFieldsStayFiniteAndPlayable) {
  const Choreo c = parse(R"({"items":[
    {"key":"huge","base":"happy","steps":[0,0,1,1,0,0],"step_ms":1e300,"loops":1e300},
    {"key":"text","base":"happy","steps":["a",null,"2",1,0,0],"step_ms":"abc","interval":"x",
     "fallback":"happy"},
    {"key":"zero","base":"happy","steps":[0,0,1,1,0,0],"step_ms":0,"loops":"NaN"}],
    "idle_mix":"nonsense","reactions":[1,2]})");
  // Both 1e300 values multiplied together would overflow a double, so the length must stay finite
  // and above zero.
  const Play huge = resolve(&c, kActions, "huge", -1);
  EXPECT_TRUE(std::isfinite(huge.ms));
  EXPECT_GT(huge.ms, 0);
  const Play text = resolve(&c, kActions, "text", -1);  // step_ms "abc" is no composite
  EXPECT_EQ(text.key, "happy");
  // An `idle_mix` that is not a list decodes as empty, and `pickIdle` then returns an empty key.
  EXPECT_TRUE(c.idleMix.empty());
  EXPECT_EQ(pickIdle(&c, "calm", fixed(0.5)), "");
  // A `step_ms` of 0 leaves no composite and there is no fallback, so the default idle key comes
  // back.
  EXPECT_EQ(resolve(&c, kActions, "zero", -1).key, "idle");
  // A non-numeric step number reads as that field's default.
  const MotionStep m = motionStep(c.items[1].steps, 0, false);
  EXPECT_EQ(m.dx, 0);
  EXPECT_EQ(m.dy, 0);
  EXPECT_EQ(m.sx, 2);
  // A bare string and an undefined value are both refused rather than read as an empty record set.
  EXPECT_FALSE(choreoFrom(QJsonValue("x")).has_value());
  EXPECT_FALSE(choreoFrom(QJsonValue()).has_value());
}

// Weights of zero are dropped, and entries with an emotion list count only for those emotions. For
// "happy", yawn 1 and grin 3 total 4. A roll of 0.24 scales to 0.96, which falls below yawn's 1,
// while 0.25 scales to exactly 1 and moves on to grin. For "sad", yawn 1 and sulk 2 total 3, so
// 0.5 scales to 1.5 and lands in sulk.
TEST(PickIdle, WeightsEmotionsAndRounding) {
  const Choreo c = parse(R"({"idle_mix":[
    {"key":"zero","weight":0},
    {"key":"yawn","weight":1},
    {"key":"grin","weight":3,"emotions":["happy"]},
    {"key":"sulk","weight":2,"emotions":["sad","angry"]}]})");
  struct Case {
    const char* emotion;
    double roll;
    const char* want;
  } cases[] = {
      {"calm", 0, "yawn"},     {"calm", 0.99, "yawn"},  {"happy", 0, "yawn"},
      {"happy", 0.24, "yawn"}, {"happy", 0.25, "grin"}, {"happy", 0.999, "grin"},
      {"sad", 0.5, "sulk"},    {"happy", 1.0, "grin"},  // a roll that never goes negative: the last
                                                        // kept entry
  };
  for (const Case& k : cases)
    EXPECT_EQ(pickIdle(&c, k.emotion, fixed(k.roll)), k.want) << k.emotion << " " << k.roll;

  // With no record set, no mix, or no entry allowed for the emotion, the result is an empty key.
  EXPECT_EQ(pickIdle(nullptr, "calm", fixed(0)), "");
  const Choreo allZero = parse(R"({"idle_mix":[{"key":"a","weight":0},{"key":"b","weight":-1}]})");
  EXPECT_EQ(pickIdle(&allZero, "calm", fixed(0)), "");
  const Choreo noneAllowed = parse(R"({"idle_mix":[{"key":"a","weight":1,"emotions":["sad"]}]})");
  EXPECT_EQ(pickIdle(&noneAllowed, "calm", fixed(0)), "");
}

TEST(Reaction, PicksFromTheListOrFallsBack) {
  const Choreo c = parse(R"({"reactions":{"feed":["eat","happy","pet"],"empty":[]}})");
  EXPECT_EQ(reaction(&c, "feed", "x", fixed(0)), "eat");
  EXPECT_EQ(reaction(&c, "feed", "x", fixed(0.5)), "happy");
  EXPECT_EQ(reaction(&c, "feed", "x", fixed(0.9999)), "pet");
  EXPECT_EQ(reaction(&c, "feed", "x", fixed(1.0)), "pet");  // a faulty source stays in range
  EXPECT_EQ(reaction(&c, "empty", "x", fixed(0)), "x");
  EXPECT_EQ(reaction(&c, "ball", "x", fixed(0)), "x");
  EXPECT_EQ(reaction(nullptr, "feed", "x", fixed(0)), "x");
}

// Each group reads dx, dy, sx, sy, r and a turn flag. 14 numbers hold two full groups, and five
// numbers hold none.
TEST(MotionStep, ReadsMirrorsAndDefaults) {
  const std::vector<double> steps{3, 2, 1.5, 0.5, 10, 0.99, -4, 1, 1, 1, -20, 1, 7, 8};
  EXPECT_EQ(motionStepCount(steps), 2);
  EXPECT_EQ(motionStepCount({1, 2, 3, 4, 5}), 0);

  // Mirroring negates dx and r only. A turn value of 0.99 stays unturned while 1 and 2 turn. Index
  // 2 reads the trailing 7, 8 with sx and sy at 1 and r at 0.
  struct Case {
    int index;
    bool flip;
    MotionStep want;
  } cases[] = {
      {0, false, {3, 2, 1.5, 0.5, 10, false}},   // 0.99 is not turned
      {0, true, {-3, 2, 1.5, 0.5, -10, false}},  // only dx and r are mirrored
      {1, false, {-4, 1, 1, 1, -20, true}},
      {2, false, {7, 8, 1, 1, 0, false}},  // the trailing partial group is still readable
      {3, false, {}},                      // past the end: identity
      {-1, false, {}},
  };
  for (const Case& k : cases) {
    const MotionStep m = motionStep(steps, k.index, k.flip);
    EXPECT_DOUBLE_EQ(m.dx, k.want.dx) << k.index;
    EXPECT_DOUBLE_EQ(m.dy, k.want.dy) << k.index;
    EXPECT_DOUBLE_EQ(m.sx, k.want.sx) << k.index;
    EXPECT_DOUBLE_EQ(m.sy, k.want.sy) << k.index;
    EXPECT_DOUBLE_EQ(m.r, k.want.r) << k.index;
    EXPECT_EQ(m.turned, k.want.turned) << k.index;
  }
  EXPECT_TRUE(motionStep({0, 0, 1, 1, 0, 2}, 0, false).turned);
  EXPECT_TRUE(motionStep({0, 0, 1, 1, 0, 1}, 0, false).turned);
  // A list too short for even one group gives the identity step even with flip, unlike the
  // trailing partial group read above.
  const MotionStep id = motionStep({1, 2, 3}, 0, true);  // fewer than 6 numbers
  EXPECT_EQ(id.dx, 0);
  EXPECT_EQ(id.sx, 1);
}

// A non-list entry gives no frames. In a mixed list, the number 2 and the text "3" are kept, while
// "z", -1 and null are dropped.
TEST(Actions, OnlyNonEmptyListsHaveFrames) {
  const ActionTable t = actionsFrom(
      QJsonDocument::fromJson(R"({"idle":[0,1],"walk":[],"odd":"x","mix":[2,"3","z",-1,null]})")
          .object());
  EXPECT_EQ(frameCount(t, "idle"), 2);
  EXPECT_EQ(frameCount(t, "walk"), 0);
  EXPECT_EQ(frameCount(t, "odd"), 0);
  EXPECT_EQ(t.at("mix"), (std::vector<int>{2, 3}));
  EXPECT_EQ(frameCount(t, "none"), 0);
}
