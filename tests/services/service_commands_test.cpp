/*
 * Drives the service commands through the native harness, with the credential store, URL opener
 * and installation-id source swapped for fields of the fixture. Each test can change what those
 * fields answer between calls. The fixture starts from the default dependencies, replaces those
 * three and the two origins, and registers the commands once per test. Each call then goes through
 * h.call by command name with a JSON argument object and returns ok, value and error. The cases
 * pin the token format check, how store failures are reported, the installation id result, and
 * which URLs may be opened.
 */
#include "native/services/service_commands.h"

#include <gtest/gtest.h>

#include "tests/services/native_harness.h"

using namespace kv;

namespace {
// Built fresh for each test, so the store contents, the list of opened URLs and both switchable
// answers start from these values.
struct Commands : ::testing::Test {
  test::NativeHarness h;
  // Shared with the registered commands, so a test can set value and failWith before a call and
  // read writes and value after it.
  std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
  std::vector<QUrl> opened;
  bool openerWorks = true;
  IdResult idResult{true, "dp-0123456789abcdef0123456789abcdef", {}};

  Commands() {
    ServiceDeps d = defaultServiceDeps();
    d.store = store;
    // Records every URL that reaches the opener and answers with the current openerWorks. A
    // refused URL therefore leaves nothing recorded, while a failed open is recorded and reports
    // false.
    d.openUrl = [this](const QUrl& u) {
      opened.push_back(u);
      return openerWorks;
    };
    // Copied out at each call, so reassigning idResult in a test changes the very next answer.
    d.installationId = [this] { return idResult; };
    d.siteOrigin = "https://www.kivomi.example";
    d.serviceOrigin = "https://pet-api.kivomi.example";
    registerServiceCommandsWith(h.ctx, d);
  }
};
// 64 characters, lower case then upper case. The set test accepts it and the check below shows
// that case is kept.
const QString kToken = QString(32, 'a') + QString(32, 'F');
}  // namespace

TEST_F(Commands, TokenSetRefusesMalformedTokensBeforeTouchingTheStore) {
  // Lengths 63 and 65, a non-hex letter, a space, a full-width digit (a digit in Unicode but not
  // an ASCII hex digit) and the empty string all fail with the same format message.
  const QString refused[] = {
      QString(63, 'a'),
      QString(65, 'a'),
      QString(63, 'a') + 'g',
      QString(63, 'a') + ' ',
      QString(63, 'a') + QChar(0xff10),  // a full-width digit
      "",
  };
  for (const QString& t : refused) {
    const CallResult r = h.call(cmd::kTokenSet, {{"token", t}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "令牌格式不对");
  }
  // Zero writes after six refusals shows that the format check runs before the store is touched.
  EXPECT_EQ(store->writes, 0);

  ASSERT_TRUE(h.call(cmd::kTokenSet, {{"token", kToken}}).ok);
  EXPECT_EQ(store->value, kToken);  // stored as given, upper case kept
}

TEST_F(Commands, TokenReadTellsMissingApartFromRefused) {
  CallResult r = h.call(cmd::kTokenGet);
  ASSERT_TRUE(r.ok);
  // An empty store answers ok with a null value rather than an error, so a caller can tell "no
  // token" apart from "unreadable".
  EXPECT_TRUE(r.value.isNull());

  store->value = "not-a-token";  // reading does not judge the format
  r = h.call(cmd::kTokenGet);
  EXPECT_EQ(r.value.toString(), "not-a-token");

  // A secrets-service failure on reading reaches the caller as the fixed KEYCHAIN_DENIED code, not
  // as the store's own message.
  store->failWith = "The name org.freedesktop.secrets was not provided";
  r = h.call(cmd::kTokenGet);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "KEYCHAIN_DENIED");

  // Storing and clearing pass the store's own text on.
  r = h.call(cmd::kTokenSet, {{"token", kToken}});
  EXPECT_EQ(r.error, store->failWith);
  r = h.call(cmd::kTokenClear);
  EXPECT_EQ(r.error, store->failWith);
}

TEST_F(Commands, InstallationIdAnswersTheIdentifierOrTheFileSystemText) {
  EXPECT_EQ(h.call(cmd::kInstallationId).value.toString(), idResult.value);
  // A failed identifier lookup passes its file-system text through unchanged as the error.
  idResult = {false, {}, "Permission denied"};
  const CallResult r = h.call(cmd::kInstallationId);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Permission denied");
}

TEST_F(Commands, OpenUrlOpensOnlyTheTwoPrefixes) {
  // Only URLs that begin with either origin followed by a slash are opened. The bare origin, a
  // different letter case, http, a longer host, a user part before @, the origin inside a path, a
  // file URL and the empty string are all refused.
  struct Case {
    QString url;
    bool opens;
  } cases[] = {
      {"https://www.kivomi.example/download", true},
      {"https://www.kivomi.example/", true},
      {"https://pet-api.kivomi.example/help?x=1", true},
      {"https://www.kivomi.example", false},  // the bare origin
      {"https://WWW.KIVOMI.EXAMPLE/download", false},
      {"http://www.kivomi.example/download", false},
      {"https://www.kivomi.example.evil.example/", false},
      {"https://www.kivomi.example@evil.example/", false},
      {"https://evil.example/https://www.kivomi.example/", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a refused URL is shown to reach the opener zero times.
    opened.clear();
    const CallResult r = h.call(cmd::kOpenUrl, {{"url", c.url}});
    EXPECT_EQ(r.ok, c.opens) << c.url.toStdString();
    if (c.opens) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0].toString(), c.url);
    } else {
      EXPECT_EQ(r.error, "只能打开 Kivomi 官网链接");
      EXPECT_TRUE(opened.empty());
    }
  }
  // A permitted URL whose opener returns false fails with the open-failed text, which differs from
  // the refusal message.
  openerWorks = false;
  const CallResult r = h.call(cmd::kOpenUrl, {{"url", "https://www.kivomi.example/a"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, texts::kOpenFailed);
}
