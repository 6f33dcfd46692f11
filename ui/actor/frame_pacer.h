#pragma once
// The one pending tick of a window's frame loop. A window that moves ticks at every display
// frame, or every second one when it moves only every second frame (walking); otherwise after
// its pace's delay, or later still when nothing it draws or reports can change before then
// by itself: such a stretched wait ends as soon as anything it was planned on changes.

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "common/loop.h"

namespace kv::actor {

struct Pace {
  qint64 delay = 0;      // ms before the next tick; 0 or less: the next display frame
  bool strides = false;  // ticks every second display frame, each taking the skipped step
};

// Key: a value holding everything a stretched wait is planned on, compared with ==.
template <class Key>
class FramePacer {
 public:
  // A wait that ends on the second display frame: frames are 16 or 17 ms apart.
  static constexpr qint64 STRIDE_MS = 18;
  // A stretched wait still ends by then, in case something changed what it was planned on
  // without a trace in its key.
  static constexpr qint64 LONGEST_STILL_MS = 2000;

  // The window being paced.
  class Client {
   public:
    virtual ~Client() = default;
    virtual void frame(qint64 now) = 0;
    virtual Pace pace() const = 0;
    // How long from `now` neither the window's work nor its picture can change by themselves;
    // nullopt when it has to keep its pace.
    virtual std::optional<double> stillFor(double now) const = 0;
    // What a stretched wait planned at `at` rests on.
    virtual Key restKey(double at) const = 0;
  };

  FramePacer(Loop& loop, Client& client) : loop_(loop), client_(client) {
    // Whatever ran (a press, an event, a reply) may have changed what a stretched wait was
    // planned on; then the next tick comes at the usual pace.
    waitHook_ = loop_.beforeWait([this] {
      if (stretched_ && client_.restKey(restAt_) != restKey_) schedule(false);
    });
  }
  ~FramePacer() {
    loop_.cancel(tick_);
    loop_.cancel(waitHook_);
  }
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  // The first tick, at the next display frame.
  void start() {
    loop_.cancel(tick_);
    started_ = true;
    tick_ = loop_.nextFrame([this](qint64 now) { client_.frame(now); });
  }
  // A tick is pending (the loop runs).
  bool started() const { return started_; }

  // Replaces the pending tick by the next one at the client's pace. mayStretch: a client whose
  // picture and work will not change for a while may wait until they do.
  void schedule(bool mayStretch = true) {
    loop_.cancel(tick_);  // exactly one next tick is pending
    started_ = true;
    const Pace p = client_.pace();
    auto frame = [this](qint64 now) { client_.frame(now); };
    paired_ = p.strides;
    stretched_ = false;
    if (paired_) {
      tick_ = loop_.frameAfter(STRIDE_MS, frame);
    } else if (p.delay <= 0) {
      tick_ = loop_.nextFrame(frame);
    } else {
      qint64 wait = p.delay;
      if (const std::optional<double> still =
              mayStretch ? client_.stillFor(double(loop_.nowMs())) : std::nullopt;
          still && *still > double(p.delay))
        wait = qint64(std::ceil(std::min(*still, double(LONGEST_STILL_MS))));
      tick_ = loop_.frameAfter(wait, frame);
      if (wait > p.delay) {
        stretched_ = true;
        restAt_ = double(loop_.nowMs());
        restKey_ = client_.restKey(restAt_);
      }
    }
  }

  // Something outside what a stretched wait was planned on changed (a view shown, say): the
  // wait ends now and the client's pace comes back.
  void wake() {
    if (stretched_) schedule(false);
  }

  // At the start of each tick: when it stood in for two display frames and the client still
  // strides, the time of the frame between, whose step the tick takes first.
  std::optional<double> frameBetween(double now) {
    std::optional<double> between;
    if (std::exchange(paired_, false) && client_.pace().strides)
      between = now - std::max(0.0, now - lastTickAt_) / 2;
    lastTickAt_ = now;
    return between;
  }

  bool stretched() const { return stretched_; }

 private:
  Loop& loop_;
  Client& client_;
  TimerId tick_ = 0;
  TimerId waitHook_ = 0;
  bool started_ = false;
  bool paired_ = false;
  double lastTickAt_ = 0;
  bool stretched_ = false;
  Key restKey_{};
  double restAt_ = 0;
};

}  // namespace kv::actor
