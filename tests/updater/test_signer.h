/*
 * Uses libsodium to make an Ed25519 key pair and a random 8-byte key id, then writes public keys
 * and signature files in the minisign text layout. `signatureFile` signs either the data or its
 * 64-byte BLAKE2b hash, then signs that signature together with the trusted comment.
 * `trustedShown` lets a test print a comment that differs from the one that was signed.
 */
#pragma once
// A throw-away minisign key made at test time, and signatures in both forms, so tests never
// carry key material.

#include <sodium.h>

#include <QByteArray>
#include <QString>
#include <cstdlib>

namespace kv::test {

class TestSigner {
 public:
  TestSigner() {
    // No key can be made if libsodium fails to start, so the process stops.
    if (sodium_init() < 0) std::abort();
    pk_.resize(crypto_sign_PUBLICKEYBYTES);
    sk_.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(u(pk_), u(sk_));
    keyId_.resize(8);
    randombytes_buf(keyId_.data(), size_t(keyId_.size()));
  }

  // As the build setting holds it: the two-line public-key file, base64-encoded.
  QString publicKeyText() const {
    const QByteArray file = "untrusted comment: minisign public key " + keyId_.toHex().toUpper() +
                            "\n" + keyLine() + "\n";
    return QString::fromLatin1(file.toBase64());
  }
  // 2 algorithm bytes, 8 id bytes and a 32-byte key make 42 bytes, which encode to 56 characters.
  QByteArray keyLine() const { return (QByteArray("Ed") + keyId_ + pk_).toBase64(); }

  // The signature file, base64-encoded as the manifest carries it.
  QString sign(const QByteArray& data, bool prehashed = true,
               const QByteArray& trusted = "timestamp:1790000000\tfile:package") const {
    return QString::fromLatin1(signatureFile(data, prehashed, trusted).toBase64());
  }
  QByteArray signatureFile(const QByteArray& data, bool prehashed, const QByteArray& trusted,
                           const QByteArray& trustedShown = {}) const {
    QByteArray msg = data;
    if (prehashed) {
      // `crypto_generichash_BYTES_MAX` is 64, so the prehashed message is always 64 bytes whatever
      // the package size, including an empty one.
      msg.resize(crypto_generichash_BYTES_MAX);
      crypto_generichash(u(msg), size_t(msg.size()), cu(data), quint64(data.size()), nullptr, 0);
    }
    QByteArray sig(crypto_sign_BYTES, 0);
    crypto_sign_detached(u(sig), nullptr, cu(msg), quint64(msg.size()), cu(sk_));
    QByteArray global(crypto_sign_BYTES, 0);
    // The global signature covers the data signature followed by the comment as signed, so a
    // changed comment no longer verifies.
    const QByteArray g = sig + trusted;
    crypto_sign_detached(u(global), nullptr, cu(g), quint64(g.size()), cu(sk_));
    return "untrusted comment: signature from a test key\n" +
           (QByteArray(prehashed ? "ED" : "Ed") + keyId_ + sig).toBase64() +
           "\ntrusted comment: " + (trustedShown.isEmpty() ? trusted : trustedShown) + "\n" +
           global.toBase64() + "\n";
  }

  QByteArray keyId() const { return keyId_; }
  // Only the id changes while the keys stay, so the signer writes our id but signs with its own
  // key.
  void setKeyId(const QByteArray& id) { keyId_ = id; }

 private:
  static unsigned char* u(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }
  static const unsigned char* cu(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
  }
  QByteArray pk_, sk_, keyId_;
};

}  // namespace kv::test
