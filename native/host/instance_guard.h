#pragma once
// The single-instance guard. A lock file decides which process runs, exactly one under any
// timing; a local server beside it takes the launches of later copies. A lock left by a
// crashed process is stale and taken over.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

namespace kv {

class InstanceGuard final : public QObject {
  Q_OBJECT
 public:
  ~InstanceGuard() override;

  // The guard for `key`, or null when another process holds it: this launch has then been
  // handed over to that process (when it answers within a few seconds).
  static std::unique_ptr<InstanceGuard> claim(const QString& key);
  // The product's key: the application identifier and the user.
  static QString productKey();

  // Lets go of the lock and the server name, so a new process (the updater's restart) starts
  // on its own instead of handing over to this one. Nothing is received afterwards.
  void release();
  // False when the server could not listen: the lock still keeps later copies out, but
  // their launches are not heard.
  bool listening() const { return server_.isListening(); }

 signals:
  // A later copy of the program was started. Its arguments and folder are not used.
  void launched();

 private:
  InstanceGuard(std::unique_ptr<QLockFile> lock, const QString& serverName);

  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace kv
