#pragma once
// Time is injected: everything that waits or measures goes through a Loop, so tests drive
// virtual time with ManualLoop instead of sleeping.

#include <QTimer>
#include <QtGlobal>
#include <functional>
#include <map>

namespace kv {

using TimerId = quint64;

class Loop {
 public:
  virtual ~Loop() = default;
  virtual qint64 nowMs() const = 0;   // monotonic: animation and movement
  virtual qint64 wallMs() const = 0;  // milliseconds since the epoch: stored and compared values
  // Runs fn once after ms milliseconds (0 = as soon as the event loop is free).
  virtual TimerId after(qint64 ms, std::function<void()> fn) = 0;
  // Like after(), but fn may run up to early ms sooner when the loop wakes for something
  // else anyway: background checks that tolerate it ride along with the frame loop instead
  // of waking the process on their own. Of the wake-ups in that window it takes the last one
  // known, so a busy loop does not run it any sooner than needed. Loops that do not share
  // wake-ups run it on time.
  virtual TimerId afterShared(qint64 ms, qint64 early, std::function<void()> fn) {
    (void)early;
    return after(ms, std::move(fn));
  }
  // Runs fn at the next display frame with the frame's monotonic time.
  virtual TimerId nextFrame(std::function<void(qint64 now)> fn) = 0;
  // Runs fn at the first display frame at least ms from now: one wake-up instead of a timer
  // followed by a frame callback.
  virtual TimerId frameAfter(qint64 ms, std::function<void(qint64 now)> fn) = 0;
  // Runs fn each time the loop has handled what came and is about to wait, until the id is
  // cancelled: a long wait planned on some state can check there whether whatever just ran
  // changed that state.
  virtual TimerId beforeWait(std::function<void()> fn) = 0;
  // Cancelling an id that already ran, or 0, does nothing.
  virtual void cancel(TimerId id) = 0;
};

// All waits share one precise Qt timer armed for the earliest due task, so a resting pet
// wakes the event loop only when something is due; each wake-up also runs the shared tasks
// whose early window has opened and that no later wake-up before their time would take
// along. A display frame is every 1/60 s, on whole milliseconds.
class QtLoop final : public Loop {
 public:
  QtLoop();
  qint64 nowMs() const override;
  qint64 wallMs() const override;
  TimerId after(qint64 ms, std::function<void()> fn) override;
  TimerId afterShared(qint64 ms, qint64 early, std::function<void()> fn) override;
  TimerId nextFrame(std::function<void(qint64 now)> fn) override;
  TimerId frameAfter(qint64 ms, std::function<void(qint64 now)> fn) override;
  TimerId beforeWait(std::function<void()> fn) override;
  void cancel(TimerId id) override;
  // Times the timer woke the loop; for benchmarks and tests.
  quint64 wakeUps() const { return wakeUps_; }

 private:
  struct Task {
    qint64 earliest;  // may run from here on when the loop is awake anyway
    std::function<void()> fn;
  };
  TimerId schedule(qint64 due, qint64 earliest, std::function<void()> fn);
  void runDue();
  void arm();

  // Keyed by the latest time each task may run, which is what the timer is armed for.
  std::map<std::pair<qint64, TimerId>, Task> tasks_;
  std::map<TimerId, qint64> due_;
  std::map<TimerId, std::function<void()>> waitHooks_;
  bool waitHooked_ = false;
  QTimer timer_;
  TimerId next_ = 1;
  quint64 wakeUps_ = 0;
};

// Virtual time for tests: nothing runs until advance() passes its due time.
class ManualLoop final : public Loop {
 public:
  explicit ManualLoop(qint64 startMono = 0, qint64 startWall = 1'790'000'000'000);
  qint64 nowMs() const override { return now_; }
  qint64 wallMs() const override { return wallStart_ + (now_ - monoStart_); }
  TimerId after(qint64 ms, std::function<void()> fn) override;
  TimerId nextFrame(std::function<void(qint64 now)> fn) override;
  TimerId frameAfter(qint64 ms, std::function<void(qint64 now)> fn) override;
  TimerId beforeWait(std::function<void()> fn) override;
  void cancel(TimerId id) override;

  // Runs everything due up to now + ms in time order; frames fall on the same grid as QtLoop's.
  // The before-wait hooks run first (for what the caller changed) and after every task.
  void advance(qint64 ms);
  // Runs what is due right now (timers of 0 ms).
  void flush() { advance(0); }
  void setWall(qint64 wall) { wallStart_ = wall - (now_ - monoStart_); }
  size_t pending() const { return tasks_.size(); }

 private:
  struct Task {
    qint64 due;
    std::function<void()> fn;
  };
  std::multimap<std::pair<qint64, TimerId>, Task> tasks_;
  std::map<TimerId, std::pair<qint64, TimerId>> index_;
  std::map<TimerId, std::function<void()>> waitHooks_;
  qint64 now_;
  qint64 monoStart_;
  qint64 wallStart_;
  TimerId next_ = 1;
};

}  // namespace kv
