#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "native/proxy/proxy_commands.h"
#include "tests/proxy/loopback_server.h"
#include "tests/services/native_harness.h"

using namespace kv;
using test::Answer;
using test::SeenRequest;

namespace {
const QString kId = "dp-00112233445566778899aabbccddeeff";
const QString kToken = "0123456789abcdef0123456789abcdef0123456789ABCDEF0123456789ABCDEF";

struct Proxy : ::testing::Test {
  test::NativeHarness h;
  test::LoopbackServer server;
  std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
  IdResult id{kId, {}};
  int idCalls = 0;
  qint64 timeoutMs = 20000;
  std::unique_ptr<ApiProxy> proxy;

  void SetUp() override { install(); }
  void install() {
    ProxyConfig cfg{server.origin(), "KivomiDesktopPet/1.0.9", timeoutMs};
    use(std::make_unique<ApiProxy>(
        cfg, store,
        [this] {
          ++idCalls;
          return id;
        },
        h.loop));
  }
  void use(std::unique_ptr<ApiProxy> p) {
    proxy = std::move(p);
    registerProxyCommands(h.ctx, *proxy);
  }
  CallResult api(const QString& method, const QString& path, QJsonValue body = QJsonValue()) {
    return h.call("api_call", {{"method", method}, {"path", path}, {"body", body}}, 30000);
  }
};
}  // namespace

TEST_F(Proxy, SendsTheFourHeadersInOrderWithTheTokenOnlyWhenOneIsRead) {
  CallResult r = api("GET", "/api/desktopPet/sync?v=&cursor=0&open=n1%2Cn2");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  ASSERT_EQ(server.seen.size(), 1u);
  const SeenRequest& get = server.seen[0];
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.target, "/api/desktopPet/sync?v=&cursor=0&open=n1%2Cn2");
  EXPECT_EQ(get.header("user-agent"), "KivomiDesktopPet/1.0.9");
  EXPECT_EQ(get.header("content-type"), "application/json");
  EXPECT_EQ(get.header("x-installation-id"), kId.toLatin1());
  EXPECT_EQ(get.header("cache-control"), "no-store");
  EXPECT_FALSE(get.has("token"));
  EXPECT_FALSE(get.has("authorization"));
  EXPECT_TRUE(get.body.isEmpty());
  EXPECT_LT(get.indexOf("content-type"), get.indexOf("x-installation-id"));
  EXPECT_LT(get.indexOf("x-installation-id"), get.indexOf("cache-control"));

  store->value = kToken;
  const QString body = R"({"action":"feed","note":"喂食"})";
  r = api("POST", "/api/desktopPet/act", body);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const SeenRequest& post = server.seen.at(1);
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.header("token"), kToken.toLatin1());  // bare value, no scheme word
  EXPECT_LT(post.indexOf("cache-control"), post.indexOf("token"));
  EXPECT_EQ(post.body, body.toUtf8());

  // A refused store only means no token header; a GET may carry a body.
  store->failWith = "locked";
  r = api("GET", "/api/desktopPet/session", "{}");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_FALSE(server.seen.at(2).has("token"));
  EXPECT_EQ(server.seen.at(2).body, "{}");
}

TEST_F(Proxy, EveryStatusIsAnAnswerWithTheWholeBodyDecodedLossily) {
  struct Case {
    int status;
    QByteArray body;
    QString expected;
  } cases[] = {
      {200, R"({"code":1,"data":{"n":"小柴"}})", R"({"code":1,"data":{"n":"小柴"}})"},
      {404, "", ""},
      {500, "<html><body>Bad gateway</body></html>", "<html><body>Bad gateway</body></html>"},
      {200, "ok\xff\xfe!", QString("ok") + QChar(0xfffd) + QChar(0xfffd) + "!"},
      {200, QByteArray(6 * 1024 * 1024, 'z'), QString(6 * 1024 * 1024, 'z')},
  };
  for (const Case& c : cases) {
    server.script = [&](const SeenRequest&) { return Answer{c.status, c.body, {}, 0, 0}; };
    const CallResult r = api("GET", "/api/desktopPet/pet");
    ASSERT_TRUE(r.ok) << c.status << " " << r.error.toStdString();
    const ApiReply reply = apiReplyFrom(r.value.toObject());
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.expected);
  }
}

TEST_F(Proxy, RefusalsComeInTheirOrderBeforeAnythingIsSent) {
  const QString pre = "/api/desktopPet/";
  struct Case {
    const char* what;
    QString method, path;
    QJsonValue body;
    QString error;  // empty: goes out
  } cases[] = {
      {"short", "GET", "/api/desktopPet", {}, "接口地址不对"},
      {"case", "GET", "/api/DesktopPet/sync", {}, "接口地址不对"},
      {"dots", "GET", pre + "../admin", {}, "接口地址不对"},
      {"dots in query", "GET", pre + "sync?v=a..b", {}, "接口地址不对"},
      {"1201 bytes", "GET", pre + QString(1201 - 16, 'p'), {}, "接口地址不对"},
      {"1200 bytes", "GET", pre + QString(1200 - 16, 'p'), {}, ""},
      {"1200 bytes counted as UTF-8", "GET", pre + QString(395, QChar(0x732b)), {}, "接口地址不对"},
      {"path before method", "PUT", "/nope", {}, "接口地址不对"},
      {"lower-case get", "get", pre + "pet", {}, "请求方式不对"},
      {"PUT", "PUT", pre + "pet", {}, "请求方式不对"},
      {"method before body", "PUT", pre + "pet", QString(70000, 'b'), "请求方式不对"},
      {"65537 bytes", "POST", pre + "act", QString(65537, 'b'), "请求太大"},
      {"65538 bytes in 21846 characters", "POST", pre + "act", QString(21846, QChar(0x4e2d)),
       "请求太大"},
      {"65536 bytes", "POST", pre + "act", QString(65536, 'b'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = server.seen.size();
    idCalls = 0;
    const CallResult r = api(c.method, c.path, c.body);
    if (c.error.isEmpty()) {
      ASSERT_TRUE(r.ok) << r.error.toStdString();
      ASSERT_EQ(server.seen.size(), before + 1);
      EXPECT_EQ(server.seen.back().body.size(), c.body.toString().toUtf8().size());
    } else {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, c.error);
      EXPECT_EQ(server.seen.size(), before);
      // A refused path creates no installation identifier.
      if (c.error == "接口地址不对") EXPECT_EQ(idCalls, 0);
    }
  }

  id = {{}, "Read-only file system"};
  store->reads = 0;
  const CallResult r = api("GET", pre + "pet");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Read-only file system");
  EXPECT_EQ(store->reads, 0) << "nothing after the identifier failed";
}

TEST_F(Proxy, TimeOutCoversTheWaitAndTheBody) {
  timeoutMs = 400;
  install();
  for (Answer slow :
       {Answer{200, "late", {}, 3000, 0}, Answer{200, QByteArray(1000, 'b'), {}, 0, 3000}}) {
    server.script = [&](const SeenRequest&) { return slow; };
    QElapsedTimer t;
    t.start();
    const CallResult r = api("GET", "/api/desktopPet/sync");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "网络不太好，稍后再试");
    EXPECT_GE(t.elapsed(), 350);
    EXPECT_LT(t.elapsed(), 2500);
  }
}

TEST_F(Proxy, UnreachableServiceAndUnsendableTokenFailWithTheNetworkText) {
  store->value = kToken.left(60) + "\r\nx:";  // damaged entry: must not become a header
  CallResult r = api("GET", "/api/desktopPet/pet");
  EXPECT_EQ(r.error, "网络不太好，稍后再试");
  EXPECT_TRUE(server.seen.empty());

  store->value.reset();
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  ProxyConfig cfg{"http://127.0.0.1:" + QByteArray::number(port), "KivomiDesktopPet/1.0.9", 5000};
  use(std::make_unique<ApiProxy>(
      cfg, store,
      [] {
        return IdResult{kId, {}};
      },
      h.loop));
  r = api("GET", "/api/desktopPet/pet");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "网络不太好，稍后再试");
}

TEST_F(Proxy, NothingIsSharedBetweenCalls) {
  server.script = [](const SeenRequest&) {
    return Answer{200, "{}", "Set-Cookie: sid=abc; Path=/\r\n", 0, 0};
  };
  ASSERT_TRUE(api("GET", "/api/desktopPet/session").ok);
  ASSERT_TRUE(api("GET", "/api/desktopPet/session").ok);
  ASSERT_EQ(server.seen.size(), 2u);
  EXPECT_FALSE(server.seen[1].has("cookie"));
  // The server keeps connections open; a fresh client opens its own.
  EXPECT_NE(server.seen[0].connection, server.seen[1].connection);
}

TEST_F(Proxy, RedirectsAreFollowedOnlyWithinTheServiceOrigin) {
  store->value = kToken;
  test::LoopbackServer elsewhere;
  server.script = [&](const SeenRequest& r) {
    if (r.target == "/api/desktopPet/away")
      return Answer{302, "", "Location: " + elsewhere.origin() + "/api/desktopPet/x\r\n", 0, 0};
    if (r.target == "/api/desktopPet/moved")
      return Answer{302, "", "Location: /api/desktopPet/here\r\n", 0, 0};
    return Answer{200, "here", {}, 0, 0};
  };

  CallResult r = api("GET", "/api/desktopPet/moved");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.value.toObject().value("body").toString(), "here");

  // Another host must never see the device token.
  r = api("GET", "/api/desktopPet/away");
  EXPECT_EQ(r.error, "网络不太好，稍后再试");
  EXPECT_TRUE(elsewhere.seen.empty());
}
