#pragma once
// Checks minisign signatures (Ed25519) with libsodium: the prehashed "ED" form, where the
// signature covers the BLAKE2b-512 hash of the file, and the legacy "Ed" form over the file
// itself. The trusted comment is covered by the second, global signature.

#include <QByteArray>
#include <QString>
#include <optional>

namespace kv {

struct MinisignKey {
  QByteArray keyId;      // 8 bytes, as minisign stores them
  QByteArray publicKey;  // 32 bytes
};

// Accepts the public-key file (untrusted comment line and key line) base64-encoded as one
// text, the file itself, or the bare key line. nullopt when none of these parses.
std::optional<MinisignKey> parseMinisignKey(const QString& text);

// Empty when `signature` (a minisign signature file, as it is or base64-encoded as one text)
// is a valid signature of `data` by `key`, including the trusted comment; else why not.
QString verifyMinisign(const QByteArray& data, const QString& signature, const MinisignKey& key);

}  // namespace kv
