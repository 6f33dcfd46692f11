/*
 * Turns an action key into a concrete play, picks weighted idle keys and random reactions, reads
 * per-step motion transforms, and decodes the JSON records all of these use. choreoFrom and
 * actionsFrom build the Choreo and ActionTable that resolve, pickIdle and reaction read. resolve
 * follows an item's fallback chain until a key has frames of its own, or a composite item has a
 * base with frames. motionStep then reads the six-number steps of such a play. Random choices come
 * only through the Rand passed in, and no state is kept between calls.
 */
#include "ui/engine/choreo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/engine/json_number.h"

namespace kv::engine {

namespace {
// A fallback cycle such as a -> b -> a therefore ends after four lookups and yields the default
// play.
constexpr int kMaxTries = 4;  // the requested key plus at most 3 fallback hops
// Bounds for decoded timings: an hour per frame or step, a thousand loops. Beyond them a
// play would never end in practice anyway, and the products stay finite.
constexpr double kMaxMs = 3'600'000;
constexpr double kMaxLoops = 1000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A position past the end or a non-finite entry yields the caller's default, so a truncated last
// step still reads as offset 0 and scale 1.
double readAt(const std::vector<double>& steps, size_t pos, double dflt) {
  if (pos >= steps.size()) return dflt;
  const double v = steps[pos];
  return std::isfinite(v) ? v : dflt;
}

}  // namespace

int frameCount(const ActionTable& actions, const QString& key) {
  const auto it = actions.find(key);
  return it == actions.end() ? 0 : int(it->second.size());
}

const ChoreoItem* choreoItem(const Choreo* choreo, const QString& key) {
  if (!choreo) return nullptr;
  for (const ChoreoItem& item : choreo->items)
    if (item.key == key) return &item;
  return nullptr;
}

// Integer division drops a trailing partial step: 13 numbers give 2 steps.
int motionStepCount(const std::vector<double>& steps) { return int(steps.size() / 6); }

Play resolve(const Choreo* choreo, const ActionTable& actions, const QString& key, double ms) {
  QString k = key;
  for (int depth = 0; depth < kMaxTries; ++depth) {
    const ChoreoItem* item = choreoItem(choreo, k);
    const int own = frameCount(actions, k);
    if (own > 0) {
      Play p;
      p.key = k;
      p.frames = k;
      p.interval = item ? item->interval : 0;
      // Each frame is given at least 100 ms, or 300 ms when the item sets no interval. With 4
      // frames and no interval this gives 4 * 300 * 2 = 2400 ms. With an interval of 50 it gives 4
      // * 100 * 2 = 800 ms.
      const double per = std::max(100.0, p.interval > 0 ? p.interval : 300.0);
      const double autoMs = own * per * 2;
      // A negative request takes the action's own length, which is never shorter than 600 ms.
      p.ms = ms < 0 ? std::max(600.0, autoMs) : ms;
      return p;
    }
    // This mirrors Play::composite (one full step and a positive stepMs), and the base must also
    // have frames, or the key falls through to its fallback.
    if (item && item->steps.size() >= 6 && item->stepMs > 0 &&
        frameCount(actions, item->base) > 0) {
      Play p;
      p.key = k;
      p.frames = item->base;
      p.interval = item->interval;
      p.steps = item->steps;
      p.stepMs = item->stepMs;
      // Loops are floored and then bounded: 2.7 plays 2 times, and -1 plays once.
      p.loops = int(std::clamp(std::floor(item->loops), 1.0, kMaxLoops));
      const double total = motionStepCount(item->steps) * item->stepMs * p.loops;
      // With 3 steps (18 numbers), 60 ms per step and 2 loops, total is 360 ms. A request of 200
      // still plays 360 ms, 500 plays 500 ms, and 0 stays until replaced.
      p.ms = ms < 0 ? total : ms > 0 ? std::max(ms, total) : 0;
      return p;
    }
    // The walk stops at a key with no item, an item without a fallback, or one that falls back to
    // itself.
    if (!item || item->fallback.isEmpty() || item->fallback == k) break;
    k = item->fallback;
  }
  Play p;  // the default: "idle", until replaced unless a length was asked for
  p.ms = ms < 0 ? 0 : ms;
  return p;
}

// Entries whose weight is not positive (NaN included) are dropped, as are entries listing emotions
// that do not include this one. An empty emotion list keeps the entry for every emotion.
QString pickIdle(const Choreo* choreo, const QString& emotion, const Rand& rand) {
  if (!choreo) return {};
  std::vector<const IdleMixEntry*> kept;
  double sum = 0;
  for (const IdleMixEntry& e : choreo->idleMix) {
    if (!(e.weight > 0)) continue;
    if (!e.emotions.empty() &&
        std::find(e.emotions.begin(), e.emotions.end(), emotion) == e.emotions.end())
      continue;
    kept.push_back(&e);
    sum += e.weight;
  }
  if (!(sum > 0) || kept.empty()) return {};
  // Weights 1 and 3 give sum 4. A roll of 0.5 gives 2. Subtracting 1 leaves 1, and subtracting 3
  // gives -2, so the second key wins.
  double roll = rand() * sum;
  for (const IdleMixEntry* e : kept) {
    roll -= e->weight;
    if (roll < 0) return e->key;
  }
  // Reached only when the roll never drops below zero, for example when rand() returns 1 or more.
  // The last kept entry then wins.
  return kept.back()->key;
}

QString reaction(const Choreo* choreo, const QString& effect, const QString& fallback,
                 const Rand& rand) {
  if (!choreo) return fallback;
  const auto it = choreo->reactions.find(effect);
  if (it == choreo->reactions.end() || it->second.empty()) return fallback;
  const auto& list = it->second;
  const double r = std::clamp(rand(), 0.0, 1.0);
  // For 3 keys and r = 0.5, floor(1.5) = 1 picks the middle key. r = 1 would give index 3, so the
  // min caps it at the last key.
  const size_t i = std::min(list.size() - 1, size_t(std::floor(r * double(list.size()))));
  return list[i];
}

// Each step holds dx, dy, sx, sy, r and turned. Flipping negates only dx and r, so the scales and
// the vertical offset stay as they are.
MotionStep motionStep(const std::vector<double>& steps, int index, bool flip) {
  MotionStep m;
  // A negative index or a list without a full step gives the identity step. An index past the end
  // reads every part's default through readAt.
  if (index < 0 || steps.size() < 6) return m;
  const double mirror = flip ? -1 : 1;
  const size_t at = size_t(index) * 6;
  m.dx = readAt(steps, at + 0, 0) * mirror;
  m.dy = readAt(steps, at + 1, 0);
  m.sx = readAt(steps, at + 2, 1);
  m.sy = readAt(steps, at + 3, 1);
  m.r = readAt(steps, at + 4, 0) * mirror;
  m.turned = readAt(steps, at + 5, 0) >= 1;
  return m;
}

// Non-array values are skipped, and a key left with no valid frames is not stored, so frameCount
// reports 0 for it. Fractional indices truncate, so 2.7 becomes 2.
ActionTable actionsFrom(const QJsonValue& v) {
  ActionTable table;
  const QJsonObject o = v.toObject();
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (!it->isArray()) continue;
    std::vector<int> frames;
    for (const QJsonValue& f : it->toArray()) {
      const double d = jsonNumber(f, kNaN);
      // Frames are cells of one sheet: a non-number is skipped, a huge index selects an
      // empty cell and draws nothing.
      if (std::isfinite(d) && d >= 0 && d < 1e6) frames.push_back(int(d));
    }
    if (!frames.empty()) table[it.key()] = std::move(frames);
  }
  return table;
}

// Only a non-object gives nullopt. An object with missing fields still yields a Choreo with empty
// parts.
std::optional<Choreo> choreoFrom(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  Choreo c;
  for (const QJsonValue& iv : o.value("items").toArray()) {
    const QJsonObject io = iv.toObject();
    ChoreoItem item;
    item.key = io.value("key").toString();
    item.base = io.value("base").toString();
    // Negative timings collapse to -1, which resolve and Play::composite treat like 0.
    item.interval = std::clamp(jsonNumber(io.value("interval"), 0), -1.0, kMaxMs);
    item.stepMs = std::clamp(jsonNumber(io.value("step_ms"), 0), -1.0, kMaxMs);
    item.loops = std::clamp(jsonNumber(io.value("loops"), 1), -1.0, kMaxLoops);
    item.fallback = io.value("fallback").toString();
    const QJsonArray steps = io.value("steps").toArray();
    item.steps.reserve(steps.size());
    // Non-numbers are stored as NaN rather than skipped, so later numbers keep their positions and
    // readAt substitutes the right part's default.
    for (const QJsonValue& s : steps) item.steps.push_back(jsonNumber(s, kNaN));
    c.items.push_back(std::move(item));
  }
  for (const QJsonValue& mv : o.value("idle_mix").toArray()) {
    const QJsonObject mo = mv.toObject();
    IdleMixEntry e;
    e.key = mo.value("key").toString();
    const double w = jsonNumber(mo.value("weight"), 0);
    // Zero and negative weights are kept here, and pickIdle skips them.
    e.weight = std::min(w, 1e12);  // keeps the sum finite
    for (const QJsonValue& em : mo.value("emotions").toArray())
      if (em.isString()) e.emotions.push_back(em.toString());
    c.idleMix.push_back(std::move(e));
  }
  const QJsonObject reactions = o.value("reactions").toObject();
  for (auto it = reactions.begin(); it != reactions.end(); ++it) {
    std::vector<QString> keys;
    for (const QJsonValue& k : it->toArray())
      if (k.isString()) keys.push_back(k.toString());
    // An effect whose value is not an array maps to an empty list, for which reaction returns its
    // fallback.
    c.reactions[it.key()] = std::move(keys);
  }
  return c;
}

}  // namespace kv::engine
