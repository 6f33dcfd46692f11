/*
 * Sends window moves rounded to whole pixels, dropping unforced ones during catch-up or within
 * THROTTLE_MS of the last sent move.
 */
#include "ui/actor/window_mover.h"

#include <cmath>

namespace kv::actor {

WindowMover::WindowMover(Loop& loop, Send send) : loop_(loop), send_(std::move(send)) {}

bool WindowMover::move(double x, double y, bool forced) {
  const double now = double(loop_.nowMs());
  if (!forced && (catchingUp_ || now - lastSentAt_ < THROTTLE_MS)) return false;
  // A forced move also restarts the throttle window.
  lastSentAt_ = now;
  if (send_) send_(double(std::llround(x)), double(std::llround(y)));
  return true;
}

}  // namespace kv::actor
