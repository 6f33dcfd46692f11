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
//
// What was last read or written is reused for a while by every instance of the process (all
// writes and removals of the token go through one of them): the token is read for every
// request, and libsecret 0.20 keeps each answer it reads, so reading it every few seconds grew
// the program by half a megabyte an hour. A refused read is never reused.
//
// Once the store is known to hold no token (a read found none, or it was removed), a marker
// file says so and later reads answer "missing" without asking the store: an unbound pet never
// loads the system store's libraries (on Linux the Secret Service client with GLib's D-Bus
// stack, some 3.5 MB). The marker goes before a token is written, so it never hides one we
// wrote; a token written by something else while it stands is not seen.
class KeychainStore final : public CredentialStore {
 public:
  static constexpr qint64 REUSE_MS = 10 * 60 * 1000;

  // The device token, with its marker in the local (never roaming) data folder.
  KeychainStore();
  // `nowMs`: a monotonic clock in milliseconds (tests); unset: the steady clock.
  // `emptyMarker`: the marker file's path; empty: no marker, the store is always asked.
  KeychainStore(QString service, QString account, std::function<qint64()> nowMs = {},
                QString emptyMarker = {});
  void read(std::function<void(const TokenRead&)> done) override;
  void write(const QString& token, StoreDone done) override;
  void remove(StoreDone done) override;

 private:
  // The system store itself, one implementation per platform.
  void readStored(std::function<void(const TokenRead&)> done);
  void writeStored(const QString& token, StoreDone done);
  void removeStored(StoreDone done);
  QString entry() const;

  QString service_, account_;
  std::function<qint64()> nowMs_;
  QString emptyMarker_;
};

// 64 bytes, each a hexadecimal digit of either case.
bool isWellFormedToken(const QString& token);

}  // namespace kv
