#pragma once
// The diagnostic log "pet.log": one line per entry, written on a worker thread so that the
// caller never waits on the disk. Nothing here throws.

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kv {

class DebugLog {
 public:
  // Empty on success, else the file-system text. Runs on the worker thread.
  using Written = std::function<void(const QString& error)>;

  // `dir` is created with its parents at the first write.
  explicit DebugLog(QString dir, qint64 maxBytes = 1024 * 1024, size_t maxQueued = 1000);
  ~DebugLog();  // writes what is queued, then stops

  // Queues "<epochMs> <first 300 characters of line>\n". When the queue is full the line is
  // dropped and `written` told so at once.
  void append(qint64 epochMs, const QString& line, Written written = {});
  // Returns once every line queued before the call is on disk: for the moments the process
  // may be cut short right after (the session ending).
  void flush();

  QString filePath() const;
  // "<ms> <text>\n" with the text cut to 300 characters; a clock before 1970 writes 0.
  static QByteArray formatLine(qint64 epochMs, const QString& line);

 private:
  struct Entry {
    QByteArray bytes;
    Written written;
  };
  void run();
  QString writeOne(const QByteArray& bytes);

  const QString dir_;
  const qint64 maxBytes_;
  const size_t maxQueued_;
  std::mutex m_;
  std::condition_variable cv_;
  std::condition_variable idle_;  // the queue ran empty and nothing is being written
  std::deque<Entry> queue_;
  bool writing_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

// The log directory: kv::paths::localDataDir() joined with "logs".
QString debugLogDir();

}  // namespace kv
