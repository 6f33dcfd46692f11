#include "native/services/credential_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <chrono>

#include "buildconfig.h"
#include "common/paths.h"

namespace kv {

namespace {
struct Known {
  TokenRead value;
  qint64 at = 0;
};
// Per entry ("service\naccount"), shared by every instance.
QHash<QString, Known>& known() {
  static QHash<QString, Known> entries;
  return entries;
}
// Counts the writes and removals begun, per entry: an answer from before the latest of them
// must not be kept (nor mark the store empty).
QHash<QString, quint64>& changes() {
  static QHash<QString, quint64> counts;
  return counts;
}
bool markedEmpty(const QString& marker) { return !marker.isEmpty() && QFileInfo::exists(marker); }
void markEmpty(const QString& marker, bool empty) {
  if (marker.isEmpty()) return;
  if (!empty) {
    QFile::remove(marker);
    return;
  }
  QDir().mkpath(QFileInfo(marker).absolutePath());
  QFile f(marker);
  if (f.open(QIODevice::WriteOnly)) f.write("The credential store holds no device token.\n");
}
QString defaultMarker() {
  const QString dir = paths::localDataDir();
  return dir.isEmpty() ? QString() : dir + QStringLiteral("/no-device-token");
}
qint64 steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

KeychainStore::KeychainStore()
    : KeychainStore(QString::fromUtf8(build::kAppId), QStringLiteral("device-token"), {},
                    defaultMarker()) {}

KeychainStore::KeychainStore(QString service, QString account, std::function<qint64()> nowMs,
                             QString emptyMarker)
    : service_(std::move(service)),
      account_(std::move(account)),
      nowMs_(nowMs ? std::move(nowMs) : steadyMs),
      emptyMarker_(std::move(emptyMarker)) {}

QString KeychainStore::entry() const { return service_ + QLatin1Char('\n') + account_; }

void KeychainStore::read(std::function<void(const TokenRead&)> done) {
  auto it = known().constFind(entry());
  bool answered = it != known().cend() && nowMs_() - it->at < REUSE_MS;
  if (!answered && markedEmpty(emptyMarker_)) {
    it = known().insert(entry(), Known{TokenRead{TokenRead::Missing, {}, {}}, nowMs_()});
    answered = true;
  }
  if (answered) {
    const TokenRead value = it->value;
    // Later, as the store itself would answer.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, value] { done(value); }, Qt::QueuedConnection);
    return;
  }
  // The answer may come after this instance is gone: it carries what it needs.
  const quint64 begun = changes().value(entry());
  readStored([key = entry(), now = nowMs_, done, begun, marker = emptyMarker_](const TokenRead& r) {
    if (r.kind != TokenRead::Failed && changes().value(key) == begun) {
      known().insert(key, Known{r, now()});
      if (r.kind == TokenRead::Missing) markEmpty(marker, true);
    }
    if (done) done(r);
  });
}

void KeychainStore::write(const QString& token, StoreDone done) {
  // Until the write is through, nothing is taken for known; the marker goes first, so that
  // no token of ours is ever hidden by it, even when the write is cut short.
  const quint64 begun = ++changes()[entry()];
  known().remove(entry());
  markEmpty(emptyMarker_, false);
  writeStored(token, [key = entry(), now = nowMs_, token, done, begun](const QString& error) {
    if (error.isEmpty() && changes().value(key) == begun)
      known().insert(key, Known{TokenRead{TokenRead::Found, token, {}}, now()});
    if (done) done(error);
  });
}

void KeychainStore::remove(StoreDone done) {
  const quint64 begun = ++changes()[entry()];
  known().remove(entry());
  removeStored(
      [key = entry(), now = nowMs_, done, begun, marker = emptyMarker_](const QString& error) {
        if (error.isEmpty() && changes().value(key) == begun) {
          known().insert(key, Known{TokenRead{TokenRead::Missing, {}, {}}, now()});
          markEmpty(marker, true);
        }
        if (done) done(error);
      });
}

bool isWellFormedToken(const QString& token) {
  if (token.size() != 64) return false;
  for (QChar c : token) {
    const char16_t u = c.unicode();
    const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace kv
