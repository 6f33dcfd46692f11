/*
 * Checks a minisign signature file against a built-in Ed25519 key using libsodium. Key and
 * signature texts go through fileLines, which also accepts the whole file base64-encoded, and
 * through strictBase64, which refuses any bad character. verifyMinisign first checks the signature
 * over the data, hashed with BLAKE2b when the algorithm is ED. It then checks the global signature
 * over that signature and the trusted comment, and either failure refuses the update.
 */
#include "native/updater/minisign.h"

#include <sodium.h>

#include <QList>

namespace kv {

namespace {

constexpr qsizetype kKeyIdBytes = 8;
// A decoded key line holds two algorithm bytes, the key id and the 32-byte public key, 42 bytes in
// all. A signature line has the 64-byte signature in the key's place, 74 bytes in all.
constexpr qsizetype kKeyLineBytes = 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;
constexpr qsizetype kSigLineBytes = 2 + kKeyIdBytes + crypto_sign_BYTES;
const QByteArray kUntrusted = "untrusted comment:";
const QByteArray kTrusted = "trusted comment: ";

bool sodiumReady() {
  // sodium_init runs once, on first use; a negative result makes every later verification refuse.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<QByteArray> strictBase64(const QByteArray& text) {
  auto r = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!r) return std::nullopt;
  return *r;
}

// The lines of a minisign file without line ends; a file given base64-encoded is decoded.
QList<QByteArray> fileLines(const QByteArray& text) {
  QByteArray file = text.trimmed();
  if (!file.startsWith(kUntrusted)) {
    const auto decoded = strictBase64(file);
    // Text that neither starts with the untrusted comment nor decodes to such text gives no lines.
    if (!decoded || !decoded->startsWith(kUntrusted)) return {};
    file = *decoded;
  }
  QList<QByteArray> lines = file.split('\n');
  for (QByteArray& l : lines) {
    if (l.endsWith('\r')) l.chop(1);
  }
  return lines;
}

bool verifyDetached(const QByteArray& sig, const QByteArray& message, const QByteArray& pk) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                     reinterpret_cast<const unsigned char*>(message.constData()),
                                     quint64(message.size()),
                                     reinterpret_cast<const unsigned char*>(pk.constData())) == 0;
}

}  // namespace

std::optional<MinisignKey> parseMinisignKey(const QString& text) {
  const QByteArray utf8 = text.trimmed().toUtf8();
  QByteArray keyLine = utf8;
  const QList<QByteArray> lines = fileLines(utf8);
  // A full key file carries the key on its second line; text with fewer lines is read as the bare
  // base64 key.
  if (lines.size() >= 2) keyLine = lines[1];
  const auto raw = strictBase64(keyLine);
  if (!raw || raw->size() != kKeyLineBytes || !raw->startsWith("Ed")) return std::nullopt;
  return MinisignKey{raw->mid(2, kKeyIdBytes), raw->mid(2 + kKeyIdBytes)};
}

QString verifyMinisign(const QByteArray& data, const QString& signature, const MinisignKey& key) {
  if (!sodiumReady()) return QStringLiteral("签名校验库无法启动");
  const QList<QByteArray> lines = fileLines(signature.toUtf8());
  // The file's lines are the untrusted comment, the signature, the trusted comment and the global
  // signature; any further lines are ignored.
  if (lines.size() < 4 || !lines[2].startsWith(kTrusted)) return QStringLiteral("签名格式不对");
  const auto sigLine = strictBase64(lines[1]);
  const auto global = strictBase64(lines[3]);
  if (!sigLine || sigLine->size() != kSigLineBytes || !global ||
      global->size() != crypto_sign_BYTES) {
    return QStringLiteral("签名格式不对");
  }
  const QByteArray alg = sigLine->left(2);
  const QByteArray keyId = sigLine->mid(2, kKeyIdBytes);
  const QByteArray sig = sigLine->mid(2 + kKeyIdBytes);
  if (alg != "ED" && alg != "Ed") return QStringLiteral("不认识的签名算法");
  if (keyId != key.keyId) return QStringLiteral("签名不是用内置的更新密钥做的");

  QByteArray signedBytes = data;
  // ED signs the 64-byte BLAKE2b hash of the data, while Ed signs the data itself.
  if (alg == "ED") {
    signedBytes = QByteArray(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
    crypto_generichash(
        reinterpret_cast<unsigned char*>(signedBytes.data()), size_t(signedBytes.size()),
        reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size()), nullptr, 0);
  }
  if (!verifyDetached(sig, signedBytes, key.publicKey)) return QStringLiteral("更新包签名不对");
  // The trusted comment is only trustworthy with its own signature over both.
  const QByteArray trusted = sig + lines[2].mid(kTrusted.size());
  if (!verifyDetached(*global, trusted, key.publicKey)) return QStringLiteral("签名的可信注释不对");
  return {};
}

}  // namespace kv
