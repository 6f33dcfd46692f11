#include "native/services/credential_store.h"

#include "buildconfig.h"

namespace kv {

KeychainStore::KeychainStore()
    : KeychainStore(QString::fromUtf8(build::kAppId), QStringLiteral("device-token")) {}

KeychainStore::KeychainStore(QString service, QString account)
    : service_(std::move(service)), account_(std::move(account)) {}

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
