/*
 * Tests `parseMinisignKey` and `verifyMinisign` with keys made at run time by `TestSigner`, then
 * with keys and signatures from the minisign tool when it is installed. `verifyMinisign` returns
 * an empty string on success and a message otherwise, so each case compares `isEmpty()` with
 * whether the signature should pass.
 */
#include "native/updater/minisign.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/updater/test_signer.h"

namespace kv {
namespace {

using test::TestSigner;

const QByteArray kPackage = QByteArray("#!/bin/sh\necho new\n").repeated(50);

TEST(Minisign, TheKeyParsesInEveryFormItIsHandedOverIn) {
  TestSigner s;
  // `file` is the decoded two-line key file, so the loop tries the base64 text, the plain file,
  // the bare key line and the base64 text with leading spaces.
  const QByteArray file = QByteArray::fromBase64(s.publicKeyText().toLatin1());
  for (const QString& text : {s.publicKeyText(), QString::fromLatin1(file),
                              QString::fromLatin1(s.keyLine()), u"  "_qs + s.publicKeyText()}) {
    const auto key = parseMinisignKey(text);
    ASSERT_TRUE(key) << text.toStdString();
    EXPECT_EQ(key->keyId, s.keyId());
  }
  // 152 characters follow from the key file's size: a 39-character prefix, 16 hex digits, a
  // newline, a 56-character key line and a newline make 113 bytes, and 113 bytes encode to 38
  // groups of 4.
  EXPECT_EQ(s.publicKeyText().size(), 152);
  for (const char* bad : {"", "RWQ", "not base64 at all!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK"})
    EXPECT_FALSE(parseMinisignKey(QString::fromLatin1(bad))) << bad;
}

TEST(Minisign, BothFormsVerifyAndAnyChangeIsRefused) {
  TestSigner s, other;
  const MinisignKey key = *parseMinisignKey(s.publicKeyText());
  QByteArray altered = kPackage;
  altered[10] = 'X';
  // A fresh key given the same key id shows that a matching id is not enough; the signature must
  // check against the key itself.
  TestSigner sameIdOtherKey;
  sameIdOtherKey.setKeyId(s.keyId());
  const QByteArray goodFile = s.signatureFile(kPackage, true, "t");
  // The file shows the comment "version:9.9.9" while the global signature covers "t", so editing
  // the trusted comment must break verification.
  const QByteArray lyingComment = s.signatureFile(kPackage, true, "t", "version:9.9.9");
  const struct {
    const char* what;
    QByteArray data;
    QString signature;
    bool ok;
  } cases[] = {
      {"prehashed", kPackage, s.sign(kPackage, true), true},
      {"legacy", kPackage, s.sign(kPackage, false), true},
      {"file as it is, CRLF", kPackage,
       QString::fromLatin1(QByteArray(goodFile).replace("\n", "\r\n")), true},
      {"empty package", {}, s.sign({}, true), true},
      {"altered after signing", altered, s.sign(kPackage, true), false},
      {"altered, legacy", altered, s.sign(kPackage, false), false},
      {"truncated", kPackage.left(kPackage.size() - 1), s.sign(kPackage), false},
      {"another key", kPackage, other.sign(kPackage), false},
      {"another key with our id", kPackage, sameIdOtherKey.sign(kPackage), false},
      {"trusted comment changed", kPackage, QString::fromLatin1(lyingComment), false},
      {"empty", kPackage, {}, false},
      {"garbage", kPackage, u"dW50cnVzdGVkIGNvbW1lbnQ6IHgK"_qs, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(verifyMinisign(c.data, c.signature, key).isEmpty(), c.ok) << c.what;
  // `other` has its own random key id, and that mismatch yields this exact message, not a general
  // failure.
  EXPECT_EQ(verifyMinisign(kPackage, other.sign(kPackage), key),
            u"签名不是用内置的更新密钥做的"_qs);
}

// Signatures made by the minisign tool itself, in both of its forms.
TEST(Minisign, SignaturesOfTheMinisignToolVerify) {
  const QString tool = QStandardPaths::findExecutable("minisign");
  if (tool.isEmpty()) GTEST_SKIP() << "minisign is not installed";
  QTemporaryDir dir;
  const QString pub = dir.filePath("k.pub"), sec = dir.filePath("k.key"),
                file = dir.filePath("pkg");
  auto run = [&](const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    return p.waitForFinished(20000) && p.exitCode() == 0;
  };
  // -W makes a key without a password, so the tool never waits for input.
  ASSERT_TRUE(run({"-G", "-W", "-p", pub, "-s", sec}));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(kPackage);
  f.close();
  QFile pubFile(pub);
  ASSERT_TRUE(pubFile.open(QIODevice::ReadOnly));
  const QString keyText = QString::fromLatin1(pubFile.readAll().toBase64());
  EXPECT_EQ(keyText.size(), 152);
  const MinisignKey key = *parseMinisignKey(keyText);
  // The empty option list gives the tool's default signature, and -l gives the legacy one; each
  // run writes `pkg.minisig` again.
  for (const QStringList& form : {QStringList{}, QStringList{"-l"}}) {
    ASSERT_TRUE(run(QStringList{"-S", "-s", sec, "-m", file, "-t", "release"} + form));
    QFile sig(file + ".minisig");
    ASSERT_TRUE(sig.open(QIODevice::ReadOnly));
    const QByteArray sigText = sig.readAll();
    EXPECT_EQ(verifyMinisign(kPackage, QString::fromLatin1(sigText.toBase64()), key), QString())
        << form.join(' ').toStdString();
    // The raw, non-base64 file is passed here, and a single extra byte in the data must make
    // verification fail.
    EXPECT_FALSE(verifyMinisign(kPackage + "x", QString::fromLatin1(sigText), key).isEmpty());
  }
}

}  // namespace
}  // namespace kv
