#pragma once
// How the process ends. The pet windows refuse to close, so neither Qt's quit (which first
// closes every window) nor the last window closing ends it; this does, with exit code 0:
// SIGTERM and SIGINT, the uninstaller's request on Windows, a quit request from the system or
// the session manager, and the session ending. `flush` runs once before the end, while
// everything is still alive, with the reason; also, without a reason, when the session asks to
// commit its data, since the system may kill the process soon after.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "native/host/end_signals.h"

class QSessionManager;

namespace kv {

class ProcessEnd final : public QObject {
  Q_OBJECT
 public:
  // `flush` gets why the process ends ("signal 15", "uninstaller", "quit", "about to quit"), or
  // nothing when it only has to put everything on disk.
  explicit ProcessEnd(std::function<void(const QString& why)> flush);
  ~ProcessEnd() override;

  // Flushes and ends the event loop with exit code 0. Later requests do nothing.
  void end(const QString& why);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void flushOnce(const QString& why);

  std::function<void(const QString&)> flush_;
  std::unique_ptr<EndSignals> signals_;
  bool flushed_ = false;
};

}  // namespace kv
