#include "native/services/credential_store.h"

#include <QCoreApplication>
#include <QHash>
#include <chrono>

#include "buildconfig.h"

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
qint64 steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

KeychainStore::KeychainStore()
    : KeychainStore(QString::fromUtf8(build::kAppId), QStringLiteral("device-token")) {}

KeychainStore::KeychainStore(QString service, QString account, std::function<qint64()> nowMs)
    : service_(std::move(service)),
      account_(std::move(account)),
      nowMs_(nowMs ? std::move(nowMs) : steadyMs) {}

QString KeychainStore::entry() const { return service_ + QLatin1Char('\n') + account_; }

void KeychainStore::read(std::function<void(const TokenRead&)> done) {
  const auto it = known().constFind(entry());
  if (it != known().cend() && nowMs_() - it->at < REUSE_MS) {
    const TokenRead value = it->value;
    // Later, as the store itself would answer.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, value] { done(value); }, Qt::QueuedConnection);
    return;
  }
  // The answer may come after this instance is gone.
  readStored([key = entry(), now = nowMs_, done](const TokenRead& r) {
    if (r.kind != TokenRead::Failed) known().insert(key, Known{r, now()});
    if (done) done(r);
  });
}

void KeychainStore::write(const QString& token, StoreDone done) {
  // Until the write is through, nothing is taken for known.
  known().remove(entry());
  writeStored(token, [key = entry(), now = nowMs_, token, done](const QString& error) {
    if (error.isEmpty()) known().insert(key, Known{TokenRead{TokenRead::Found, token, {}}, now()});
    if (done) done(error);
  });
}

void KeychainStore::remove(StoreDone done) {
  known().remove(entry());
  removeStored([key = entry(), now = nowMs_, done](const QString& error) {
    if (error.isEmpty()) known().insert(key, Known{TokenRead{TokenRead::Missing, {}, {}}, now()});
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
