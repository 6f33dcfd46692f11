// With no session bus at all there is no credential store: reads are refused (the program
// then counts as unbound), nothing hangs and nothing crashes.
#include <gtest/gtest.h>

#include "native/proxy/proxy_commands.h"
#include "native/services/service_commands.h"
#include "tests/proxy/loopback_server.h"
#include "tests/services/native_harness.h"

using namespace kv;

// Needs a process started without a session bus. It asserts this instead of skipping, so the test
// cannot pass by skipping.
TEST(NoKeyring, EveryTokenCommandFailsAndReadingSaysKeychainDenied) {
  ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
  test::NativeHarness h;
  registerServiceCommandsWith(h.ctx, defaultServiceDeps());

  CallResult r = h.call(cmd::kTokenGet);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "KEYCHAIN_DENIED");

  const QString token(64, 'c');
  r = h.call(cmd::kTokenSet, {{"token", token}});
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
  // A real refusal, not the harness timeout text.
  EXPECT_NE(r.error, "<no answer>");
  // The error text must not echo the token.
  EXPECT_FALSE(r.error.contains(token));

  r = h.call(cmd::kTokenClear);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error, "<no answer>");
}

TEST(NoKeyring, RequestsStillGoOutWithoutAToken) {
  test::NativeHarness h;
  test::LoopbackServer server;
  ProxyConfig cfg{server.origin(), "KivomiDesktopPet/1.0.9", 10000};
  // A real KeychainStore, which refuses reads here; the request must still go out.
  ApiProxy proxy(
      cfg, std::make_shared<KeychainStore>(), [] { return installationId(); }, h.loop);
  registerProxyCommands(h.ctx, proxy);
  const CallResult r =
      h.call(cmd::kApiCall,
             {{"method", "GET"}, {"path", "/api/desktopPet/session"}, {"body", QJsonValue()}});
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  ASSERT_EQ(server.seen.size(), 1u);
  // The server saw no token header.
  EXPECT_FALSE(server.seen[0].has("token"));
  // The header must equal the identifier installationId answers when asked again here.
  EXPECT_EQ(server.seen[0].header("x-installation-id"), installationId().value.toLatin1());
}
