#include "common/loop.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

namespace kv {

namespace {
// Display frames at 60 a second, on whole milliseconds (16 or 17 apart): two frames always
// span at least 33 ms, which the pet's move throttle counts on to send every second frame.
constexpr qint64 kFramesPerSecond = 60;
constexpr qint64 kMaxWaitMs = 24LL * 3600 * 1000;                // longest single timer wait
constexpr qint64 kFarFutureMs = 100LL * 365 * 24 * 3600 * 1000;  // keeps sums from overflowing

const QElapsedTimer& monoClock() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock;
}

// The first frame boundary at or after t (t >= 0).
qint64 frameAt(qint64 t) {
  const qint64 k = (t * kFramesPerSecond + 999) / 1000;
  return (k * 1000 + kFramesPerSecond - 1) / kFramesPerSecond;
}
// A hook may cancel itself or another; ids are never reused, so one lookup per id is safe.
void runHooks(std::map<TimerId, std::function<void()>>& hooks) {
  for (auto it = hooks.begin(); it != hooks.end();) {
    const TimerId id = it->first;
    auto fn = it->second;
    fn();
    it = hooks.upper_bound(id);
  }
}
}  // namespace

QtLoop::QtLoop() {
  monoClock();
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { runDue(); });
}

qint64 QtLoop::nowMs() const { return monoClock().elapsed(); }

qint64 QtLoop::wallMs() const { return QDateTime::currentMSecsSinceEpoch(); }

TimerId QtLoop::schedule(qint64 due, qint64 earliest, std::function<void()> fn) {
  const TimerId id = next_++;
  const bool first = tasks_.empty() || due < tasks_.begin()->first.first;
  tasks_.emplace(std::make_pair(due, id), Task{std::min(earliest, due), std::move(fn)});
  due_[id] = due;
  if (first) arm();
  return id;
}

TimerId QtLoop::after(qint64 ms, std::function<void()> fn) {
  // Long waits are kept whole: only the armed timer is capped, and it re-arms itself.
  const qint64 due = nowMs() + qBound<qint64>(0, ms, kFarFutureMs);
  return schedule(due, due, std::move(fn));
}

TimerId QtLoop::afterShared(qint64 ms, qint64 early, std::function<void()> fn) {
  const qint64 now = nowMs();
  const qint64 due = now + qBound<qint64>(0, ms, kFarFutureMs);
  return schedule(due, std::max(now, due - qBound<qint64>(0, early, kFarFutureMs)), std::move(fn));
}

TimerId QtLoop::nextFrame(std::function<void(qint64 now)> fn) {
  // On the frame grid, so that ticks scheduled from different places coincide.
  const qint64 at = frameAt(nowMs() + 1);
  return schedule(at, at, [this, fn = std::move(fn)] { fn(nowMs()); });
}

TimerId QtLoop::frameAfter(qint64 ms, std::function<void(qint64 now)> fn) {
  const qint64 at = frameAt(nowMs() + qBound<qint64>(1, ms, kFarFutureMs));
  return schedule(at, at, [this, fn = std::move(fn)] { fn(nowMs()); });
}

TimerId QtLoop::beforeWait(std::function<void()> fn) {
  const TimerId id = next_++;
  waitHooks_.emplace(id, std::move(fn));
  if (!waitHooked_) {
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(timer_.thread())) {
      QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, &timer_,
                       [this] { runHooks(waitHooks_); });
      waitHooked_ = true;
    }
  }
  return id;
}

void QtLoop::cancel(TimerId id) {
  if (waitHooks_.erase(id)) return;
  auto it = due_.find(id);
  if (it == due_.end()) return;
  tasks_.erase(std::make_pair(it->second, id));
  due_.erase(it);
}

void QtLoop::runDue() {
  // What is due runs first, in order, including tasks that running ones schedule for now. Then
  // the shared tasks whose early window has opened, each only when no later wake-up before its
  // own time would take it along: the tasks just run have scheduled their next ones by then.
  // The list is a handful of tasks, so a scan per run is cheap.
  ++wakeUps_;
  const qint64 now = nowMs();
  for (;;) {
    auto pick = tasks_.end();
    if (!tasks_.empty() && tasks_.begin()->first.first <= now) {
      pick = tasks_.begin();
    } else {
      for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (it->second.earliest > now) continue;
        const auto other = it == tasks_.begin() ? std::next(it) : tasks_.begin();
        if (other != tasks_.end() && other->first.first <= it->first.first) continue;
        pick = it;
        break;
      }
    }
    if (pick == tasks_.end()) break;
    auto fn = std::move(pick->second.fn);
    due_.erase(pick->first.second);
    tasks_.erase(pick);
    fn();
  }
  arm();
}

void QtLoop::arm() {
  if (tasks_.empty()) {
    timer_.stop();
    return;
  }
  const qint64 wait = std::max<qint64>(0, tasks_.begin()->first.first - nowMs());
  timer_.start(int(std::min(wait, kMaxWaitMs)));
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
  return after(frameAt(now_ + 1) - now_, [this, fn = std::move(fn)] { fn(now_); });
}

TimerId ManualLoop::frameAfter(qint64 ms, std::function<void(qint64 now)> fn) {
  const qint64 at = frameAt(now_ + std::max<qint64>(1, ms));
  return after(at - now_, [this, fn = std::move(fn)] { fn(now_); });
}

TimerId ManualLoop::beforeWait(std::function<void()> fn) {
  const TimerId id = next_++;
  waitHooks_.emplace(id, std::move(fn));
  return id;
}

void ManualLoop::cancel(TimerId id) {
  if (waitHooks_.erase(id)) return;
  auto it = index_.find(id);
  if (it == index_.end()) return;
  tasks_.erase(it->second);
  index_.erase(it);
}

void ManualLoop::advance(qint64 ms) {
  const qint64 end = now_ + std::max<qint64>(0, ms);
  runHooks(waitHooks_);
  while (!tasks_.empty() && tasks_.begin()->first.first <= end) {
    auto it = tasks_.begin();
    now_ = std::max(now_, it->first.first);
    auto fn = std::move(it->second.fn);
    index_.erase(it->first.second);
    tasks_.erase(it);
    fn();
    runHooks(waitHooks_);
  }
  now_ = end;
}

}  // namespace kv
