#include "common/loop.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

namespace kv {

namespace {
constexpr qint64 kFrameMs = 16;
constexpr qint64 kMaxWaitMs = 24LL * 3600 * 1000;          // longest single timer wait
constexpr qint64 kFarFutureMs = 100LL * 365 * 24 * 3600 * 1000;  // keeps sums from overflowing

const QElapsedTimer& monoClock() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock;
}

// The first frame boundary at or after t.
qint64 frameAt(qint64 t) { return (t + kFrameMs - 1) / kFrameMs * kFrameMs; }
}  // namespace

QtLoop::QtLoop() : timer_(new QTimer) {
  monoClock();
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] { runDue(); });
}

QtLoop::~QtLoop() { delete timer_; }

qint64 QtLoop::nowMs() const { return monoClock().elapsed(); }

qint64 QtLoop::wallMs() const { return QDateTime::currentMSecsSinceEpoch(); }

TimerId QtLoop::schedule(qint64 due, std::function<void()> fn) {
  const TimerId id = next_++;
  const bool earliest = tasks_.empty() || due < tasks_.begin()->first.first;
  tasks_.emplace(std::make_pair(due, id), std::move(fn));
  due_[id] = due;
  if (earliest) arm();
  return id;
}

TimerId QtLoop::after(qint64 ms, std::function<void()> fn) {
  // Long waits are kept whole: only the armed timer is capped, and it re-arms itself.
  return schedule(nowMs() + qBound<qint64>(0, ms, kFarFutureMs), std::move(fn));
}

TimerId QtLoop::nextFrame(std::function<void(qint64 now)> fn) {
  // On the 16 ms grid, so that ticks scheduled from different places coincide.
  return schedule(frameAt(nowMs() + 1), [this, fn = std::move(fn)] { fn(nowMs()); });
}

TimerId QtLoop::frameAfter(qint64 ms, std::function<void(qint64 now)> fn) {
  const qint64 at = frameAt(nowMs() + qBound<qint64>(1, ms, kFarFutureMs));
  return schedule(at, [this, fn = std::move(fn)] { fn(nowMs()); });
}

void QtLoop::cancel(TimerId id) {
  auto it = due_.find(id);
  if (it == due_.end()) return;
  tasks_.erase(std::make_pair(it->second, id));
  due_.erase(it);
}

void QtLoop::runDue() {
  // What is due now, including tasks that running ones schedule for now; later ones re-arm.
  const qint64 now = nowMs();
  while (!tasks_.empty() && tasks_.begin()->first.first <= now) {
    auto it = tasks_.begin();
    auto fn = std::move(it->second);
    due_.erase(it->first.second);
    tasks_.erase(it);
    fn();
  }
  arm();
}

void QtLoop::arm() {
  if (tasks_.empty()) {
    timer_->stop();
    return;
  }
  const qint64 wait = std::max<qint64>(0, tasks_.begin()->first.first - nowMs());
  timer_->start(int(std::min(wait, kMaxWaitMs)));
}

ManualLoop::ManualLoop(qint64 startMono, qint64 startWall)
    : now_(startMono), monoStart_(startMono), wallStart_(startWall) {}

TimerId ManualLoop::after(qint64 ms, std::function<void()> fn) {
  const TimerId id = next_++;
  const qint64 due = now_ + std::max<qint64>(0, ms);
  const auto key = std::make_pair(due, id);
  tasks_.emplace(key, Task{due, std::move(fn)});
  index_[id] = key;
  return id;
}

TimerId ManualLoop::nextFrame(std::function<void(qint64 now)> fn) {
  const qint64 wait = kFrameMs - (now_ % kFrameMs);
  return after(wait, [this, fn = std::move(fn)] { fn(now_); });
}

TimerId ManualLoop::frameAfter(qint64 ms, std::function<void(qint64 now)> fn) {
  const qint64 at = frameAt(now_ + std::max<qint64>(1, ms));
  return after(at - now_, [this, fn = std::move(fn)] { fn(now_); });
}

void ManualLoop::cancel(TimerId id) {
  auto it = index_.find(id);
  if (it == index_.end()) return;
  tasks_.erase(it->second);
  index_.erase(it);
}

void ManualLoop::advance(qint64 ms) {
  const qint64 end = now_ + std::max<qint64>(0, ms);
  while (!tasks_.empty() && tasks_.begin()->first.first <= end) {
    auto it = tasks_.begin();
    now_ = std::max(now_, it->first.first);
    auto fn = std::move(it->second.fn);
    index_.erase(it->first.second);
    tasks_.erase(it);
    fn();
  }
  now_ = end;
}

}  // namespace kv
