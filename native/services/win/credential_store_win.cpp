// Windows: the Credential Manager through its own API. The calls answer at once; the callbacks
// still run later, as every store's do.
#include <QTimer>

#include "native/services/credential_store.h"
#include "native/services/win/credential_w32.h"

namespace kv {

namespace {
// Runs f on a zero-delay timer, so callbacks reach callers on a later event-loop turn and never
// inside the call that started them.
template <typename F>
void later(F f) {
  QTimer::singleShot(0, [f = std::move(f)] { f(); });
}
}  // namespace

void KeychainStore::readStored(std::function<void(const TokenRead&)> done) {
  // The Credential Manager call itself is synchronous; only the callback is deferred.
  const w32::CredentialRead c =
      w32::credentialRead(service_.toStdWString(), account_.toStdWString());
  TokenRead r;
  switch (c.kind) {
    case w32::CredentialRead::Found:
      r.kind = TokenRead::Found;
      // The stored bytes are decoded as UTF-8, the form writeStored saves.
      r.token = QString::fromUtf8(c.secret.data(), qsizetype(c.secret.size()));
      break;
    case w32::CredentialRead::Missing:
      r.kind = TokenRead::Missing;
      break;
    case w32::CredentialRead::Failed:
      r.kind = TokenRead::Failed;
      r.error = QString::fromStdWString(c.error);
      break;
  }
  // done and the result are copied into the deferred lambda, so both outlive this call.
  later([done, r] {
    if (done) done(r);
  });
}

void KeychainStore::writeStored(const QString& token, StoreDone done) {
  const QString error = QString::fromStdWString(w32::credentialWrite(
      service_.toStdWString(), account_.toStdWString(), token.toUtf8().toStdString()));
  later([done, error] {
    if (done) done(error);
  });
}

void KeychainStore::removeStored(StoreDone done) {
  const QString error = QString::fromStdWString(
      w32::credentialDelete(service_.toStdWString(), account_.toStdWString()));
  later([done, error] {
    if (done) done(error);
  });
}

}  // namespace kv
