// A platform without a credential store: every read and write is refused, so the pet stays
// unbound and says why instead of keeping the token anywhere less safe.
#include <QTimer>

#include "native/services/credential_store.h"

namespace kv {

namespace {
const QString kNoStore = QStringLiteral("这个系统没有凭据存储");
}

void KeychainStore::readStored(std::function<void(const TokenRead&)> done) {
  QTimer::singleShot(0, [done] {
    if (done) done(TokenRead{TokenRead::Failed, {}, kNoStore});
  });
}

void KeychainStore::writeStored(const QString&, StoreDone done) {
  QTimer::singleShot(0, [done] {
    if (done) done(kNoStore);
  });
}

void KeychainStore::removeStored(StoreDone done) {
  QTimer::singleShot(0, [done] {
    if (done) done(QString());
  });
}

}  // namespace kv
