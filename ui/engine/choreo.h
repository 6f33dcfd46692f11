#pragma once
// Turns an action key into a concrete play: which frames to cycle, how fast, which per-step
// body transforms to apply and for how long. Pure rules; the random source is a parameter.

#include <QJsonValue>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "common/random.h"

namespace kv::engine {

// Action key -> frame indices of the sprite sheet. An absent or empty entry has no frames.
using ActionTable = std::map<QString, std::vector<int>>;

struct ChoreoItem {
  QString key;
  QString base;               // frame action shown by a composite
  double interval = 0;        // ms per frame; <= 0 = default
  std::vector<double> steps;  // 6 numbers per step; a non-number reads as its default
  double stepMs = 0;          // ms per step; <= 0 = no composite
  double loops = 1;           // below 1 counts as 1
  QString fallback;           // empty = none
};

struct IdleMixEntry {
  QString key;
  double weight = 0;
  std::vector<QString> emotions;  // empty = every emotion
};

struct Choreo {
  std::vector<ChoreoItem> items;
  std::vector<IdleMixEntry> idleMix;
  std::map<QString, std::vector<QString>> reactions;
};

struct Play {
  QString key = QStringLiteral("idle");
  QString frames = QStringLiteral("idle");
  double interval = 0;
  std::vector<double> steps;
  double stepMs = 0;
  int loops = 1;
  double ms = 0;  // 0 = until replaced
  bool composite() const { return steps.size() >= 6 && stepMs > 0; }
};

struct MotionStep {
  double dx = 0, dy = 0, sx = 1, sy = 1, r = 0;
  bool turned = false;
};

// Number of frames of `key` (0 when absent).
int frameCount(const ActionTable& actions, const QString& key);

const ChoreoItem* choreoItem(const Choreo* choreo, const QString& key);
// ms > 0: at least this long; 0: until replaced; < 0: the action's own length.
Play resolve(const Choreo* choreo, const ActionTable& actions, const QString& key, double ms);
QString pickIdle(const Choreo* choreo, const QString& emotion, const Rand& rand);
QString reaction(const Choreo* choreo, const QString& effect, const QString& fallback,
                 const Rand& rand);
MotionStep motionStep(const std::vector<double>& steps, int index, bool flip);
int motionStepCount(const std::vector<double>& steps);

// Lenient decoding of service records: mistyped fields take their defaults and absurd
// numbers are bounded, so a bad record can never stall or overflow the animation.
std::optional<Choreo> choreoFrom(const QJsonValue& v);
ActionTable actionsFrom(const QJsonValue& v);

}  // namespace kv::engine
