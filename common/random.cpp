/*
 * Wraps Qt's shared global generator as a Rand yielding doubles in [0, 1).
 */
#include "common/random.h"

#include <QRandomGenerator>

namespace kv {
Rand systemRand() {
  return [] { return QRandomGenerator::global()->generateDouble(); };
}
}  // namespace kv
