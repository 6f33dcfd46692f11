// Linux: the Secret Service through QtKeychain.
#include <qt6keychain/keychain.h>

#include "native/services/credential_store.h"

namespace kv {

namespace {
// Falls back to a fixed text when QtKeychain gives none, so a failure never reaches StoreDone as
// the empty string that means success.
QString storeText(const QKeychain::Job* job) {
  const QString text = job->errorString();
  return text.isEmpty() ? QStringLiteral("系统凭据存储出错") : text;
}
}  // namespace

void KeychainStore::readStored(std::function<void(const TokenRead&)> done) {
  auto* job = new QKeychain::ReadPasswordJob(service_);
  // The job deletes itself once finished has been emitted.
  job->setAutoDelete(true);
  job->setKey(account_);
  // The job is the connection's context, so the connection ends with it.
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
  // start returns at once; done runs later, from finished.
  job->start();
}

void KeychainStore::writeStored(const QString& token, StoreDone done) {
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setAutoDelete(true);
  job->setKey(account_);
  job->setTextData(token);
  QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* j) {
    if (done) done(j->error() == QKeychain::NoError ? QString() : storeText(j));
  });
  job->start();
}

void KeychainStore::removeStored(StoreDone done) {
  auto* job = new QKeychain::DeletePasswordJob(service_);
  job->setAutoDelete(true);
  job->setKey(account_);
  QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* j) {
    // Deleting an entry that does not exist counts as success.
    const bool gone = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
    if (done) done(gone ? QString() : storeText(j));
  });
  job->start();
}

}  // namespace kv
