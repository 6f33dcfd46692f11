#include "common/loop.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

namespace kv {

namespace {
constexpr qint64 kFrameMs = 16;

const QElapsedTimer& monoClock() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock;
}
}  // namespace

QtLoop::QtLoop() { monoClock(); }

QtLoop::~QtLoop() {
  for (auto& [id, timer] : timers_) delete timer;
}

qint64 QtLoop::nowMs() const { return monoClock().elapsed(); }

qint64 QtLoop::wallMs() const { return QDateTime::currentMSecsSinceEpoch(); }

TimerId QtLoop::after(qint64 ms, std::function<void()> fn) {
  const TimerId id = next_++;
  auto* timer = new QTimer;
  timer->setSingleShot(true);
  timer->setTimerType(ms < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
  timers_[id] = timer;
  QObject::connect(timer, &QTimer::timeout, timer, [this, id, fn = std::move(fn)] {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->deleteLater();
    timers_.erase(it);
    fn();
  });
  timer->start(int(qBound<qint64>(0, ms, 24LL * 3600 * 1000)));
  return id;
}

TimerId QtLoop::nextFrame(std::function<void(qint64 now)> fn) {
  // Align to the 16 ms frame grid so that ticks scheduled from different places coincide.
  const qint64 now = nowMs();
  const qint64 wait = kFrameMs - (now % kFrameMs);
  return after(wait, [this, fn = std::move(fn)] { fn(nowMs()); });
}

void QtLoop::cancel(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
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
