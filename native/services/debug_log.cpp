/*
 * Appends capped diagnostic lines to one file from a single worker thread. append formats and
 * queues under the mutex, run takes entries one at a time and writes each with the lock released,
 * flush waits on idle_ until the queue is empty and nothing is in flight, and the destructor sets
 * stopping_ so run ends after the last queued entry.
 */
#include "native/services/debug_log.h"

#include <QDir>
#include <QFile>

#include "common/paths.h"

namespace kv {

namespace {
constexpr int kMaxChars = 300;
}

DebugLog::DebugLog(QString dir, qint64 maxBytes, size_t maxQueued)
    : dir_(std::move(dir)),
      maxBytes_(maxBytes),
      maxQueued_(maxQueued),
      worker_([this] { run(); }) {}

DebugLog::~DebugLog() {
  {
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  cv_.notify_one();
  worker_.join();
}

QString DebugLog::filePath() const { return QDir(dir_).filePath(QStringLiteral("pet.log")); }

QByteArray DebugLog::formatLine(qint64 epochMs, const QString& line) {
  // Characters, not UTF-16 units: a surrogate pair is never split.
  int units = 0;
  // A high surrogate followed by a low one counts as one character of two units: 299 letters then
  // an emoji keep 301 units.
  for (int chars = 0; units < line.size() && chars < kMaxChars; ++chars) {
    units += (line.at(units).isHighSurrogate() && units + 1 < line.size() &&
              line.at(units + 1).isLowSurrogate())
                 ? 2
                 : 1;
  }
  return QByteArray::number(std::max<qint64>(0, epochMs)) + ' ' + line.left(units).toUtf8() + '\n';
}

void DebugLog::append(qint64 epochMs, const QString& line, Written written) {
  QByteArray bytes = formatLine(epochMs, line);
  {
    std::lock_guard lock(m_);
    // After stopping_, nothing more is queued, so the worker ends and the destructor's join
    // returns.
    if (queue_.size() < maxQueued_ && !stopping_) {
      queue_.push_back({std::move(bytes), std::move(written)});
      cv_.notify_one();
      return;
    }
  }
  if (written) written(QStringLiteral("日志写入太频繁，已丢弃"));
}

void DebugLog::flush() {
  std::unique_lock lock(m_);
  idle_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

void DebugLog::run() {
  std::unique_lock lock(m_);
  for (;;) {
    cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // The queue can only be empty here once stopping_ is set, so every queued line is written
    // first.
    if (queue_.empty()) return;  // stopping and nothing left
    Entry e = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    lock.unlock();
    // The lock is released during the disk write so append never waits on it; writing_ keeps flush
    // waiting meanwhile.
    const QString error = writeOne(e.bytes);
    if (e.written) e.written(error);
    lock.lock();
    writing_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

QString DebugLog::writeOne(const QByteArray& bytes) {
  if (dir_.isEmpty()) return QStringLiteral("找不到日志目录");
  if (!QDir().mkpath(dir_)) return QStringLiteral("无法创建日志目录");
  QFile f(filePath());
  // Past maxBytes the file starts over with this line, so it never grows much beyond that size.
  const bool tooBig = f.exists() && f.size() > maxBytes_;
  const QIODevice::OpenMode mode =
      QIODevice::WriteOnly | (tooBig ? QIODevice::Truncate : QIODevice::Append);
  if (!f.open(mode)) return f.errorString();
  if (f.write(bytes) != bytes.size()) return f.errorString();
  if (!f.flush()) return f.errorString();
  return {};
}

QString debugLogDir() {
  const QString dir = paths::localDataDir();
  return dir.isEmpty() ? QString() : QDir(dir).filePath(QStringLiteral("logs"));
}

}  // namespace kv
