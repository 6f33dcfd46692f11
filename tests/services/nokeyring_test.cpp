// With no session bus at all there is no credential store: reads are refused (the program
// then counts as unbound), nothing hangs and nothing crashes.
#include <gtest/gtest.h>

#include "native/services/service_commands.h"
#include "tests/services/native_harness.h"

using namespace kv;

TEST(NoKeyring, EveryTokenCommandFailsAndReadingSaysKeychainDenied) {
  ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
  test::NativeHarness h;
  registerServiceCommandsWith(h.ctx, defaultServiceDeps());

  CallResult r = h.call("token_get");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "KEYCHAIN_DENIED");

  const QString token(64, 'c');
  r = h.call("token_set", {{"token", token}});
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
  EXPECT_NE(r.error, "<no answer>");
  EXPECT_FALSE(r.error.contains(token));

  r = h.call("token_clear");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error, "<no answer>");
}
