#include "native/services/credential_store.h"

#include <qt6keychain/keychain.h>

#include "buildconfig.h"

namespace kv {

namespace {
const QString kAccount = QStringLiteral("device-token");

QString storeText(const QKeychain::Job* job) {
  const QString text = job->errorString();
  return text.isEmpty() ? QStringLiteral("系统凭据存储出错") : text;
}
}  // namespace

KeychainStore::KeychainStore() : KeychainStore(QString::fromUtf8(build::kAppId), kAccount) {}

KeychainStore::KeychainStore(QString service, QString account)
    : service_(std::move(service)), account_(std::move(account)) {}

void KeychainStore::read(std::function<void(const TokenRead&)> done) {
  auto* job = new QKeychain::ReadPasswordJob(service_);
  job->setAutoDelete(true);
  job->setKey(account_);
  QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* j) {
    auto* rj = static_cast<QKeychain::ReadPasswordJob*>(j);
    TokenRead r;
    switch (rj->error()) {
      case QKeychain::NoError:
        r.kind = TokenRead::Found;
        r.token = rj->textData();
        break;
      case QKeychain::EntryNotFound:
        r.kind = TokenRead::Missing;
        break;
      default:  // denied, locked, no keyring at all: the store refused
        r.kind = TokenRead::Failed;
        r.error = storeText(rj);
        break;
    }
    if (done) done(r);
  });
  job->start();
}

void KeychainStore::write(const QString& token, StoreDone done) {
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setAutoDelete(true);
  job->setKey(account_);
  job->setTextData(token);
  QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* j) {
    if (done) done(j->error() == QKeychain::NoError ? QString() : storeText(j));
  });
  job->start();
}

void KeychainStore::remove(StoreDone done) {
  auto* job = new QKeychain::DeletePasswordJob(service_);
  job->setAutoDelete(true);
  job->setKey(account_);
  QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* j) {
    const bool gone = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
    if (done) done(gone ? QString() : storeText(j));
  });
  job->start();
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
