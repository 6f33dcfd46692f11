/*
 * Exercises the credential store wrapper against the real system: writing, reading, replacing and
 * deleting one entry named by service and account, values that come back byte for byte including
 * an embedded zero, and refusal of an over-long value. Write and delete return an empty wide
 * string on success and a message otherwise, and a read reports Found with the secret or Missing.
 */
#include <gtest/gtest.h>

#include <string>

#include "native/services/win/credential_w32.h"

using namespace kv::w32;

namespace {
const std::wstring kService = L"example.kivomi.desktoppet.test";
const std::wstring kAccount = L"device-token";
}  // namespace

TEST(CredentialW32, WriteReadReplaceDeleteRoundTrip) {
  // Delete first so an entry left by an earlier run cannot make the read Found; the result of this
  // delete is ignored.
  credentialDelete(kService, kAccount);
  EXPECT_EQ(credentialRead(kService, kAccount).kind, CredentialRead::Missing);

  const std::string first(64, 'a');
  ASSERT_EQ(credentialWrite(kService, kAccount, first), L"");
  CredentialRead r = credentialRead(kService, kAccount);
  ASSERT_EQ(r.kind, CredentialRead::Found);
  EXPECT_EQ(r.secret, first);

  const std::string second = "0123456789ABCDEFabcdef" + std::string(42, '7');
  ASSERT_EQ(credentialWrite(kService, kAccount, second), L"");
  EXPECT_EQ(credentialRead(kService, kAccount).secret, second);

  // Another service's entry of the same account is a different credential.
  EXPECT_EQ(credentialRead(kService + L".other", kAccount).kind, CredentialRead::Missing);

  EXPECT_EQ(credentialDelete(kService, kAccount), L"");
  EXPECT_EQ(credentialRead(kService, kAccount).kind, CredentialRead::Missing);
  // Deleting what is not there is not a failure.
  EXPECT_EQ(credentialDelete(kService, kAccount), L"");
}

TEST(CredentialW32, StoredValuesComeBackByteForByte) {
  // Reading does not judge the value: whatever is stored, of any length, comes back as it is.
  const std::string cases[] = {std::string("short"), std::string(2000, 'x'),
                               std::string("\xE6\x9F\xB4\x00z", 5)};
  for (const std::string& secret : cases) {
    ASSERT_EQ(credentialWrite(kService, kAccount, secret), L"");
    const CredentialRead r = credentialRead(kService, kAccount);
    ASSERT_EQ(r.kind, CredentialRead::Found);
    EXPECT_EQ(r.secret, secret);
  }
  // Removes the entry so it does not outlive the test.
  credentialDelete(kService, kAccount);
}

TEST(CredentialW32, ATooLongSecretIsRefusedNotCut) {
  credentialDelete(kService, kAccount);
  // 3000 bytes is refused with a message, while 2000 bytes was stored above; nothing is written,
  // so the read stays Missing.
  EXPECT_EQ(credentialWrite(kService, kAccount, std::string(3000, 'x')), L"凭据太长");
  EXPECT_EQ(credentialRead(kService, kAccount).kind, CredentialRead::Missing);
  // The stored target name is the account, a dot, then the service.
  EXPECT_EQ(credentialTarget(L"svc", L"acct"), L"acct.svc");
}
