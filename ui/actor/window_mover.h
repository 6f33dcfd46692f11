#pragma once
// Moves a pet's window: at most about 30 native moves a second while walking, every move when
// forced (physics, dragging, perching, placing). A skipped move is not sent later by itself;
// the next one carries the latest position.

#include <functional>
#include <utility>

#include "common/loop.h"

namespace kv::actor {

class WindowMover {
 public:
  static constexpr double THROTTLE_MS = 33;
  // Sends the move to the window shell (pet_move, visitor_move), whole logical pixels.
  using Send = std::function<void(double x, double y)>;

  WindowMover(Loop& loop, Send send);

  // True when the move was sent.
  bool move(double x, double y, bool forced = false);

  // Runs the step a paired tick takes for the display frame it stood in for: its unforced moves
  // wait for the tick's own, which carries both steps as the throttle would have had it.
  template <class Step>
  void catchUp(Step&& step) {
    catchingUp_ = true;
    std::forward<Step>(step)();
    catchingUp_ = false;
  }

 private:
  Loop& loop_;
  Send send_;
  double lastSentAt_ = -1e18;
  bool catchingUp_ = false;
};

}  // namespace kv::actor
