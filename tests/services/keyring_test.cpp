// Against a real Secret Service (scripts/with-test-env.sh starts an unlocked gnome-keyring).
#include <gtest/gtest.h>

#include "native/services/service_commands.h"
#include "tests/services/native_harness.h"

using namespace kv;

namespace {
struct Keyring : ::testing::Test {
  test::NativeHarness h;
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
      GTEST_SKIP() << "no session bus: run under scripts/with-test-env.sh";
    }
    registerServiceCommandsWith(h.ctx, defaultServiceDeps());
    ASSERT_TRUE(h.call("token_clear").ok);
  }
};
const QString kToken = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF";
}  // namespace

TEST_F(Keyring, StoreReadReplaceAndClearTheDeviceToken) {
  CallResult r = h.call("token_get");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(r.value.isNull());
  EXPECT_TRUE(h.call("token_clear").ok) << "clearing nothing is not a failure";

  r = h.call("token_set", {{"token", kToken}});
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(h.call("token_get").value.toString(), kToken);

  const QString next = QString(64, 'e');
  ASSERT_TRUE(h.call("token_set", {{"token", next}}).ok);
  EXPECT_EQ(h.call("token_get").value.toString(), next);

  // A malformed token leaves the stored one alone.
  r = h.call("token_set", {{"token", QString(63, 'e') + 'g'}});
  EXPECT_EQ(r.error, "令牌格式不对");
  EXPECT_EQ(h.call("token_get").value.toString(), next);

  ASSERT_TRUE(h.call("token_clear").ok);
  r = h.call("token_get");
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.value.isNull());
}

TEST_F(Keyring, GarbageInTheEntryIsReadBackAsItIs) {
  // Written behind our back (another tool, an older build): reading does not judge it.
  KeychainStore raw;
  std::optional<QString> err;
  raw.write("garbage\r\nx: y", [&](const QString& e) { err = e; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return err.has_value(); }, 10000));
  ASSERT_TRUE(err->isEmpty()) << err->toStdString();
  EXPECT_EQ(h.call("token_get").value.toString(), "garbage\r\nx: y");
  ASSERT_TRUE(h.call("token_clear").ok);
}
