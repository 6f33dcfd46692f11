#include "native/host/instance_guard.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <cstdio>

#include "buildconfig.h"
#include "common/paths.h"

namespace kv {

namespace {
// How long a later copy keeps trying to reach the running one: it may have taken the lock a
// moment ago and not be listening yet.
constexpr int kHandOverMs = 5000;
constexpr int kListenTries = 5;
constexpr qint64 kUnwrittenLockMs = 10000;
const QByteArray kLaunch = "launch\n";

void warn(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

// A process that died between creating the lock and writing its id into it leaves a lock
// that names no owner; one that is not being written right now will never name one.
bool unreadableAndOld(const QLockFile& lock) {
  qint64 pid = 0;
  QString host, app;
  if (lock.getLockInfo(&pid, &host, &app)) return false;
  const QFileInfo info(lock.fileName());
  return info.exists() &&
         info.lastModified().msecsTo(QDateTime::currentDateTime()) > kUnwrittenLockMs;
}

void handOver(const QString& serverName) {
  for (int waited = 0; waited < kHandOverMs; waited += 100) {
    QLocalSocket s;
    s.connectToServer(serverName);
    if (s.waitForConnected(100)) {
      s.write(kLaunch);
      s.waitForBytesWritten(1000);
      s.disconnectFromServer();
      return;
    }
    QThread::msleep(100);
  }
  warn(QStringLiteral("the running program did not answer"));
}
}  // namespace

QString InstanceGuard::productKey() {
  // Short and free of path characters, as local server names must be on every platform.
  const QByteArray seed = QByteArray(build::kAppId) + '|' + qgetenv("USER") + qgetenv("USERNAME");
  return QStringLiteral("kivomi-") +
         QString::fromLatin1(
             QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(16));
}

std::unique_ptr<InstanceGuard> InstanceGuard::claim(const QString& key) {
  const QString serverName = paths::localServerName(key);
  const QString dir = paths::runtimeDir().isEmpty() ? QDir::tempPath() : paths::runtimeDir();
  QDir().mkpath(dir);
  auto lock = std::make_unique<QLockFile>(QDir(dir).filePath(key + QStringLiteral(".lock")));
  // Held for the program's life: only a dead owner makes it stale, never its age.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0) && lock->error() == QLockFile::LockFailedError) {
    // As Qt does for a dead owner: one remover at a time, checking again once it is the one,
    // so that nobody removes a lock another process has just made afresh.
    QLockFile remover(lock->fileName() + QStringLiteral(".rmlock"));
    if (unreadableAndOld(*lock) && remover.tryLock(0) && unreadableAndOld(*lock)) {
      lock->removeStaleLockFile();
      lock->tryLock(0);
    }
  }
  if (lock->isLocked())
    return std::unique_ptr<InstanceGuard>(new InstanceGuard(std::move(lock), serverName));
  if (lock->error() != QLockFile::LockFailedError) {
    // No lock can be made here at all: better a pet than none.
    warn(QStringLiteral("single-instance lock unusable in %1").arg(dir));
    return std::unique_ptr<InstanceGuard>(new InstanceGuard(nullptr, serverName));
  }
  handOver(serverName);
  return nullptr;
}

InstanceGuard::InstanceGuard(std::unique_ptr<QLockFile> lock, const QString& serverName)
    : lock_(std::move(lock)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  // The lock is ours, so a name still there was left by a process that died.
  for (int i = 0; i < kListenTries && !server_.listen(serverName); ++i) {
    QLocalServer::removeServer(serverName);
    if (i) QThread::msleep(50);
  }
  if (!server_.isListening())
    warn(QStringLiteral("later launches will not be heard: %1").arg(server_.errorString()));
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_.nextPendingConnection()) {
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      connect(s, &QLocalSocket::readyRead, this, [this, s] {
        if (!s->canReadLine()) return;
        s->readAll();
        s->disconnectFromServer();
        emit launched();
      });
    }
  });
}

InstanceGuard::~InstanceGuard() { release(); }

void InstanceGuard::release() {
  server_.close();
  if (lock_) lock_->unlock();
  lock_.reset();
}

}  // namespace kv
