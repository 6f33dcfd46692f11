/*
 * Drives ApiProxy through the command bridge of a test harness against a scripted loopback server,
 * checking what reaches the wire and what comes back. The Proxy fixture builds the proxy from
 * three parts: a config holding the server origin, user agent and timeout; a memory token store;
 * and a callback that returns the installation identifier. It then registers the proxy commands on
 * the harness context, and api sends one kApiCall and waits for its result. Tests that change the
 * timeout, store or origin build a new proxy, because the config is fixed when the proxy is
 * constructed. Each result is either a reply with a status and body or an error text.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>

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
  // The callback reads this field on every call, so a test can change it later to make the
  // identifier lookup fail.
  IdResult id{true, kId, {}};
  // Counts identifier lookups, so tests can check that a refused path never asks for one.
  int idCalls = 0;
  // Copied into the config only by install, which must run again after this changes.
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
    // Registers the commands against the new proxy so later api calls reach it.
    registerProxyCommands(h.ctx, *proxy);
  }
  CallResult api(const QString& method, const QString& path, QJsonValue body = QJsonValue()) {
    // Waits up to 30000 ms, longer than any proxy timeout used in these tests, so the proxy's own
    // failure is what the test sees.
    return h.call(cmd::kApiCall, {{"method", method}, {"path", path}, {"body", body}}, 30000);
  }
};
}  // namespace

TEST_F(Proxy, SendsTheFourHeadersInOrderWithTheTokenOnlyWhenOneIsRead) {
  // With no token stored, the request carries the identifier and fixed headers but neither token
  // nor authorization. The query, including the encoded comma, must arrive unchanged.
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
  // Header order is checked: content-type, then the installation identifier, then cache-control,
  // then the token when there is one.
  EXPECT_LT(get.indexOf("content-type"), get.indexOf("x-installation-id"));
  EXPECT_LT(get.indexOf("x-installation-id"), get.indexOf("cache-control"));

  // From here the store yields the token, so the next request must carry it after cache-control.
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
  // Replies come back whole even at 6 MiB. The invalid UTF-8 bytes 0xff and 0xfe each become
  // U+FFFD instead of failing the call.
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
    // Every status, including 404 and 500, must come back as a reply rather than an error.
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
  // The cases put the limits at 1200 UTF-8 bytes for the path and 65536 for the body. The prefix
  // is 16 bytes, so 1184 more ASCII characters pass. 395 copies of a three-byte character make
  // 1185 bytes, 1201 in all, so that path is refused. 21846 three-byte characters make 65538
  // bytes. The PUT cases show that the path is checked before the method, and the method before
  // the body.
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
    // A refusal must send nothing. An accepted call must send exactly one request whose body size
    // equals the UTF-8 size of the given body.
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

  // A failed identifier lookup ends the call with the lookup's own message, and the token store is
  // never read.
  id = {false, {}, "Read-only file system"};
  store->reads = 0;
  const CallResult r = api("GET", pre + "pet");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Read-only file system");
  EXPECT_EQ(store->reads, 0) << "nothing after the identifier failed";
}

TEST_F(Proxy, TimeOutCoversTheWaitAndTheBody) {
  // A late start and a body stalled halfway must both end near the 400 ms limit, well before the
  // server's 3000 ms, so the timeout spans the whole exchange.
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
    // The lower bound allows for timer slack. The upper bound shows the call did not wait for the
    // server.
    EXPECT_GE(t.elapsed(), 350);
    EXPECT_LT(t.elapsed(), 2500);
  }
}

TEST_F(Proxy, UnreachableServiceAndUnsendableTokenFailWithTheNetworkText) {
  store->value = kToken.left(60) + "\r\nx:";  // damaged entry: must not become a header
  // A token that would add a header line makes the call fail with the network text before anything
  // is sent.
  CallResult r = api("GET", "/api/desktopPet/pet");
  EXPECT_EQ(r.error, "网络不太好，稍后再试");
  EXPECT_TRUE(server.seen.empty());

  store->value.reset();
  // Listening and then closing yields a local port with nothing behind it, so the connection is
  // refused.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  ProxyConfig cfg{"http://127.0.0.1:" + QByteArray::number(port), "KivomiDesktopPet/1.0.9", 5000};
  use(std::make_unique<ApiProxy>(
      cfg, store,
      [] {
        return IdResult{true, kId, {}};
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
  // The cookie set by the first reply must not be sent back on the second call.
  EXPECT_FALSE(server.seen[1].has("cookie"));
  // The server keeps connections open; a fresh client opens its own.
  EXPECT_NE(server.seen[0].connection, server.seen[1].connection);
}

TEST_F(Proxy, RedirectsAreFollowedOnlyWithinTheServiceOrigin) {
  store->value = kToken;
  test::LoopbackServer elsewhere;
  // Only moved redirects within the same origin. away points at a second server, which records
  // anything that reaches it.
  server.script = [&](const SeenRequest& r) {
    if (r.target == "/api/desktopPet/away")
      return Answer{302, "", "Location: " + elsewhere.origin() + "/api/desktopPet/x\r\n", 0, 0};
    if (r.target == "/api/desktopPet/moved")
      return Answer{302, "", "Location: /api/desktopPet/here\r\n", 0, 0};
    return Answer{200, "here", {}, 0, 0};
  };

  // The relative redirect is followed, and the final body is returned.
  CallResult r = api("GET", "/api/desktopPet/moved");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.value.toObject().value("body").toString(), "here");

  // Another host must never see the device token; the redirect itself is the answer.
  r = api("GET", "/api/desktopPet/away");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(apiReplyFrom(r.value.toObject()).status, 302);
  EXPECT_TRUE(elsewhere.seen.empty());
}

// Whatever a URL parser could reinterpret is refused; whatever is accepted reaches the server
// byte for byte, so the checked path is the path asked for.
TEST_F(Proxy, PathReachesTheServerExactlyAsCheckedOrNotAtAll) {
  store->value = kToken;
  const QString pre = "/api/desktopPet/";
  // Accepted paths use only characters that a URL parser passes through untouched. Refused ones
  // include plain or encoded dot segments, encoded slashes and backslashes, fragments, empty
  // segments, needless or lower-case percent escapes, bad escapes, and characters that would be
  // encoded on the way out.
  struct Case {
    const char* method;
    QString path;
    bool sent;
  } cases[] = {
      {"GET", pre, true},
      {"GET", pre + "sync?v=&cursor=0&acursor=12&open=n1%2Cn2&vcursor=0&present=1&av=1.0.9", true},
      {"GET", pre + "bind/poll?poll_token=a%2Fb%3D%3D+c", true},
      {"GET", pre + "chat/recent?id=%E4%B8%AD%25%2B%23%3F", true},
      {"GET", pre + "pet?next=/a/./b/&q=?&k='!$()*,;:@", true},
      {"GET", pre + "a;b=c,d@e:f!$'()*+~_-", true},
      {"POST", pre + "act?x=1", true},
      // Encoded dot segments, in either case, alone or mixed with plain dots.
      {"GET", pre + "%2e%2e/user", false},
      {"GET", pre + "%2E%2E/%2E%2E/admin", false},
      {"GET", pre + ".%2e/user", false},
      {"GET", pre + "%2E./user", false},
      {"GET", pre + "%2e/pet", false},
      {"GET", pre + "%252e%252e/user", false},
      // Encoded slashes and backslashes, raw backslashes.
      {"GET", pre + "a%2F..%2Fb", false},
      {"GET", pre + "a%2fb", false},
      {"GET", pre + "a%5Cb", false},
      {"GET", pre + "a\\b", false},
      {"GET", pre + "\\..\\user", false},
      // Fragments and plain dot or empty segments.
      {"GET", pre + "pet#/../../user", false},
      {"GET", pre + "pet?x=1#y", false},
      {"GET", pre + "./pet", false},
      {"GET", pre + "pet/.", false},
      {"GET", pre + ".n/user", false},  // Qt drops the ".n" segment
      {"GET", pre + "/pet", false},
      {"GET", pre + "a//b", false},
      // Anything the parser would re-encode or decode on the way out.
      {"GET", pre + "p%65t", false},
      {"GET", pre + "pet?x=%2E%2E", false},
      {"GET", pre + "pet?x=%2e", false},
      {"GET", pre + "pet?x=%7E%41", false},
      {"GET", pre + "pet?x=%2c", false},
      {"GET", pre + "pet?x=%zz", false},
      {"GET", pre + "pet?x=a b", false},
      {"GET", pre + "pet?x=" + QChar(0x4e2d), false},
      {"GET", pre + "pet?x=[1]", false},
      {"GET", pre + "pet?x=\"<>^`{|}", false},
      {"GET", pre + "pet\t", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const size_t before = server.seen.size();
    const CallResult r = api(c.method, c.path, c.method == QString("POST") ? "{}" : QJsonValue());
    if (c.sent) {
      ASSERT_TRUE(r.ok) << r.error.toStdString();
      ASSERT_EQ(server.seen.size(), before + 1);
      // Compares raw bytes, so any re-encoding or normalising by the client would show here.
      EXPECT_EQ(server.seen.back().target, c.path.toUtf8());
    } else {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, "接口地址不对");
      ASSERT_EQ(server.seen.size(), before) << server.seen.back().target.toStdString();
    }
  }
}

TEST_F(Proxy, AnyReplyWithAStatusLineIsAnAnswer) {
  // Sends each of the 400 statuses through the normal scripted answer, each with a body naming its
  // number unless the status allows no body.
  for (int status = 200; status <= 599; ++status) {
    SCOPED_TRACE(status);
    // 204 and 304 carry no body; redirects come without a place to go.
    const bool bodiless = status == 204 || status == 304;
    const QByteArray body = bodiless ? QByteArray() : "body " + QByteArray::number(status);
    server.script = [&](const SeenRequest&) { return Answer{status, body, {}, 0, 0}; };
    const CallResult r = api("GET", "/api/desktopPet/pet");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const ApiReply reply = apiReplyFrom(r.value.toObject());
    EXPECT_EQ(reply.status, status);
    // Qt stops reading a redirect it cannot follow at its headers.
    const bool redirect = QList<int>{301, 302, 303, 305, 307, 308}.contains(status);
    // 306 is not in the redirect list, so its body is expected back.
    EXPECT_EQ(reply.body, redirect ? QString() : QString::fromLatin1(body));
  }

  // Raw replies cover framing the scripted answer cannot produce: an interim 100 before the real
  // status, a non-ASCII or missing reason, a 304 whose length is ignored, authentication
  // challenges that must be returned rather than acted on, and a body ended by closing the
  // connection.
  struct Raw {
    const char* what;
    QByteArray raw;
    int status;
    QString body;
  } raws[] = {
      {"100 Continue before the answer",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", 201,
       "ok"},
      {"a reason in another language", "HTTP/1.1 418 我是茶壶\r\nContent-Length: 3\r\n\r\ntea", 418,
       "tea"},
      {"no reason at all", "HTTP/1.1 503\r\nContent-Length: 4\r\n\r\nbusy", 503, "busy"},
      {"304 with a length but no body", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n",
       304, ""},
      {"407 from the service itself",
       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=x\r\n"
       "Content-Length: 2\r\n\r\nno",
       407, "no"},
      {"401 with a challenge",
       "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=x\r\nContent-Length: "
       "2\r\n\r\nno",
       401, "no"},
      {"a body that ends with the connection",
       "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n{\"code\":0}", 400, "{\"code\":0}"},
  };
  for (const Raw& c : raws) {
    SCOPED_TRACE(c.what);
    // Raw answers are written as they stand, and only those containing Connection: close are
    // followed by a disconnect.
    server.script = [&](const SeenRequest&) {
      Answer a;
      a.raw = c.raw;
      return a;
    };
    const CallResult r = api("GET", "/api/desktopPet/pet");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const ApiReply reply = apiReplyFrom(r.value.toObject());
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
  }
}

TEST_F(Proxy, BrokenRepliesAreNetworkFailures) {
  // A shorter limit bounds the cases without Connection: close, which the server leaves open.
  timeoutMs = 1500;
  install();
  // Truncated bodies, truncated chunks, a reply with no status line, and interim statuses passed
  // on as final must all fail with the network text rather than become replies.
  const QByteArray cases[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n9\r\nab",
      "garbage without a status line\r\n\r\n",
      // Qt hands these over as if they were the answer; the real answer was never read.
      "HTTP/1.1 101 Switching Protocols\r\nConnection: close\r\n\r\n",
      "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: "
      "2\r\n\r\nok",
  };
  for (const QByteArray& raw : cases) {
    SCOPED_TRACE(raw.toStdString());
    server.script = [&](const SeenRequest&) {
      Answer a;
      a.raw = raw;
      return a;
    };
    const CallResult r = api("GET", "/api/desktopPet/pet");
    // Prints the reply when the call succeeds where it should have failed.
    EXPECT_FALSE(r.ok) << QJsonDocument(r.value.toObject()).toJson().toStdString();
    EXPECT_EQ(r.error, "网络不太好，稍后再试");
  }
}

namespace {
// A credential store whose read never answers, like an unlock prompt nobody clicks.
struct SilentStore final : CredentialStore {
  // Keeps every callback that read receives and never calls it, so the test can answer late by
  // hand.
  std::vector<std::function<void(const TokenRead&)>> pending;
  void read(std::function<void(const TokenRead&)> done) override { pending.push_back(done); }
  void write(const QString&, StoreDone) override {}
  void remove(StoreDone) override {}
};
}  // namespace

TEST_F(Proxy, TheTimeOutCoversAStoreThatNeverAnswers) {
  auto silent = std::make_shared<SilentStore>();
  // A 400 ms limit with a store that never answers checks that the timeout also covers the wait
  // for the token.
  ProxyConfig cfg{server.origin(), "KivomiDesktopPet/1.0.9", 400};
  use(std::make_unique<ApiProxy>(
      cfg, silent,
      [] {
        return IdResult{true, kId, {}};
      },
      h.loop));
  int answers = 0;
  CallResult got;
  // Calls the bridge directly rather than through api, so the number of answers can be counted.
  h.bridge.call(cmd::kApiCall, {{"method", "GET"}, {"path", "/api/desktopPet/sync"}, {"body", {}}},
                [&](const CallResult& r) {
                  ++answers;
                  got = r;
                });
  (void)QTest::qWaitFor([&] { return answers > 0; }, 5000);
  // The wait runs for up to 5000 ms, and exactly one answer must have arrived by then.
  ASSERT_EQ(answers, 1);
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.error, "网络不太好，稍后再试");

  // The store answering at last changes nothing: no request, no second answer.
  ASSERT_EQ(silent->pending.size(), 1u);
  // Answers the held read with a found token long after the timeout has fired.
  silent->pending[0](TokenRead{TokenRead::Found, kToken, {}});
  QTest::qWait(200);
  // Still one answer and no request: the late token is ignored.
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(server.seen.empty());
}
