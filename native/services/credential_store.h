#pragma once
// The device token in the system credential store, one implementation per platform, reporting
// by callback; nothing here waits in a nested event loop.

#include <QObject>
#include <QString>
#include <functional>

namespace kv {

struct TokenRead {
  enum Kind { Found, Missing, Failed };
  Kind kind = Missing;
  QString token;  // when Found
  QString error;  // the store's own text when Failed
};

// Empty on success, else the store's text.
using StoreDone = std::function<void(const QString& error)>;

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Every callback runs later on the caller's thread, never inside the call.
  virtual void read(std::function<void(const TokenRead&)> done) = 0;
  virtual void write(const QString& token, StoreDone done) = 0;
  // A missing entry counts as removed.
  virtual void remove(StoreDone done) = 0;
};

// The system credential store (Windows: the Credential Manager, a generic credential; Linux: the
// Secret Service), addressed by service = the application identifier and account "device-token".
class KeychainStore final : public CredentialStore {
 public:
  KeychainStore();
  KeychainStore(QString service, QString account);
  void read(std::function<void(const TokenRead&)> done) override;
  void write(const QString& token, StoreDone done) override;
  void remove(StoreDone done) override;

 private:
  QString service_, account_;
};

// 64 bytes, each a hexadecimal digit of either case.
bool isWellFormedToken(const QString& token);

}  // namespace kv
