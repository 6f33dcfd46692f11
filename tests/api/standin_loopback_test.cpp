// The service client end to end: the real bridge, the real token commands and request proxy,
// real HTTP on loopback to the stand-in service.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "buildconfig.h"
#include "native/host/context.h"
#include "native/proxy/proxy_commands.h"
#include "native/services/debug_log.h"
#include "native/services/service_commands.h"
#include "tests/support/standin_harness.h"
#include "ui/api/client.h"

using namespace kv;

namespace {

// Runs the event loop until `done` is set or 10 seconds pass.
template <class T>
std::optional<T> wait(std::optional<T>& slot) {
  // The wait is capped at 10000 ms of elapsed time; each round processes events for at most 50 ms.
  QElapsedTimer t;
  t.start();
  while (!slot && t.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // After a timeout the slot is still empty; callers turn that into a failure with `value_or`.
  return slot;
}

class StandinTest : public ::testing::Test {
 protected:
  // An ASSERT that fails here only ends this function, leaving `origin` empty; the check at the
  // top of `SetUp` then fails every test, so none of them talks to a missing service.
  static void SetUpTestSuite() {
    standin = new QProcess;
    const test::StandinStart s = test::startStandin(*standin);
    ASSERT_TRUE(s.started);
    ASSERT_FALSE(s.origin.isEmpty()) << s.output.toStdString();
    origin = s.origin;
  }
  // The process is killed first and then waited on for up to 3000 ms before it is deleted.
  static void TearDownTestSuite() {
    standin->kill();
    standin->waitForFinished(3000);
    delete standin;
  }

  void SetUp() override {
    ASSERT_FALSE(origin.isEmpty());
    // The service state is reset before each test, so bindings, faults and the request log from
    // one test do not leak into the next.
    control("reset");
    const ServiceDeps deps = test::standinServiceDeps(store, home.path(), log, origin);
    registerServiceCommandsWith(ctx, deps);
    // The proxy is built here rather than as a member because it needs `origin`, which is known
    // only after the suite has started, and the installation id from the deps.
    proxy = std::make_unique<ApiProxy>(
        ProxyConfig{origin.toUtf8(), QByteArray("KivomiDesktopPet/") + build::kAppVersion, 20000},
        store, deps.installationId, loop);
    registerProxyCommands(ctx, *proxy);
    // Each session-revoked event is collected, so tests can count how many the bridge delivered.
    bridge.listen(event::kSessionRevoked, &bridge,
                  [this](const QJsonValue& payload) { revoked.push_back(payload.toObject()); });
  }

  // Sends a POST of `body` as compact JSON to `/_control/<what>`, or a GET when `get` is set, and
  // returns the parsed reply; a timeout or unreadable body gives an empty object.
  QJsonValue control(const QString& what, const QJsonObject& body = {}, bool get = false) {
    QNetworkRequest req(QUrl(origin + "/_control/" + what));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply =
        get ? nam.get(req) : nam.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
    std::optional<QByteArray> out;
    QObject::connect(reply, &QNetworkReply::finished, [&] { out = reply->readAll(); });
    wait(out);
    reply->deleteLater();
    const QJsonDocument doc = QJsonDocument::fromJson(out.value_or(QByteArray()));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
  }
  QJsonObject lastRequest() { return control("requests", {}, true).toArray().last().toObject(); }
  // Headers are logged as `[name, value]` pairs; names match case-insensitively and the first
  // match wins, and a missing header gives an empty string.
  static QString header(const QJsonObject& request, const QString& name) {
    for (const QJsonValue& h : request.value("headers").toArray())
      if (h[0].toString().compare(name, Qt::CaseInsensitive) == 0) return h[1].toString();
    return {};
  }

  // Turns a call that reports through a callback into a returned result. A timeout becomes a
  // failed result with code -99 and the message "timed out".
  template <class T, class Op>
  ApiResult<T> run(Op op) {
    std::optional<ApiResult<T>> got;
    op([&](const ApiResult<T>& r) { got = r; });
    return wait(got).value_or(ApiResult<T>{false, {}, {"timed out", -99, {}}});
  }
  // No answer within the wait counts as not bound.
  bool bound() {
    std::optional<bool> got;
    client.hasToken([&](bool b) { got = b; });
    return wait(got).value_or(false);
  }

  static inline QProcess* standin = nullptr;
  static inline QString origin;
  QTemporaryDir home;
  // Declared after `home` because its path is built from the temporary directory's.
  DebugLog log{home.path() + "/logs"};
  QNetworkAccessManager nam;
  QtLoop loop;
  Bridge bridge;
  PetState state;
  WindowRegistry windows;
  // Members are built in declaration order, so `bridge`, `state`, `windows` and `loop` must stay
  // above this line.
  NativeContext ctx{bridge, state, windows, loop};
  std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
  std::unique_ptr<ApiProxy> proxy;
  Native native{bridge};
  ApiClient client{native, loop, systemRand()};
  std::vector<QJsonObject> revoked;
};

TEST_F(StandinTest, BindSessionSyncRotateRevoke) {
  EXPECT_FALSE(bound());

  // Bind: a code, scanned and confirmed on the (pretend) phone.
  const auto ticket = run<BindTicket>([&](auto d) { client.bindCreate(d); });
  ASSERT_TRUE(ticket.ok) << ticket.error.message.toStdString();
  EXPECT_TRUE(ticket.value.qr_content.startsWith(origin + "/d/pet?b="));
  const auto bindBody =
      QJsonDocument::fromJson(lastRequest().value("body").toString().toUtf8()).object();
  EXPECT_TRUE(bindBody["device"]["installation_id"].toString().startsWith("dp-"));
  EXPECT_EQ(bindBody["device"]["app_version"].toString(), build::kAppVersion);
  // A request sent before any token is stored carries no token header.
  EXPECT_EQ(header(lastRequest(), "token"), "");  // nothing stored yet

  auto poll = [&] {
    return run<BindPollResult>([&](auto d) { client.bindPoll(ticket.value.poll_token, d); });
  };
  EXPECT_EQ(poll().value.status, "waiting");
  control("scan", {{"nickname", "王**"}});
  EXPECT_EQ(poll().value.nickname, std::optional<QString>("王**"));
  control("confirm");
  const auto confirmed = poll();
  ASSERT_EQ(confirmed.value.status, "confirmed");
  ASSERT_TRUE(confirmed.value.token);
  const QString token = *confirmed.value.token;
  EXPECT_EQ(token.size(), 64);
  std::optional<CallResult> saved;
  client.saveToken(token, [&](const CallResult& r) { saved = r; });
  ASSERT_TRUE(wait(saved)->ok);
  EXPECT_TRUE(bound());

  // Session and pet with the token the proxy attaches.
  const auto session = run<SessionInfo>([&](auto d) { client.session(d); });
  ASSERT_TRUE(session.ok) << session.error.message.toStdString();
  EXPECT_EQ(session.value.categories.size(), 8);
  // The client never handles the token here: the proxy reads it from the store and attaches it as
  // the `token` header.
  EXPECT_EQ(header(lastRequest(), "token"), token);
  EXPECT_EQ(header(lastRequest(), "User-Agent"), QString("KivomiDesktopPet/") + build::kAppVersion);
  const auto pet = run<PetReply>([&](auto d) { client.pet(d); });
  ASSERT_TRUE(pet.ok && pet.value.pet);
  EXPECT_EQ(pet.value.pet->name, "团子");
  EXPECT_TRUE(pet.value.pet->hasManifest());

  // A full sync, then an unchanged one that rotates the token.
  api::SyncArgs args;
  const auto full = run<SyncResult>([&](auto d) { client.sync(args, d); });
  ASSERT_TRUE(full.ok) << full.error.message.toStdString();
  EXPECT_TRUE(full.value.changed);
  EXPECT_EQ(full.value.notices.size(), 3u);
  // Every sync carries the app version as its last query parameter, `av`.
  EXPECT_TRUE(
      lastRequest().value("path").toString().endsWith(QString("&av=") + build::kAppVersion));
  control("rotate");
  args.v = full.value.v;
  args.cursor = full.value.cursor.value_or(0);
  args.acursor = full.value.acursor.value_or(0);
  args.open = {"n1", "n4"};
  const auto same = run<SyncResult>([&](auto d) { client.sync(args, d); });
  ASSERT_TRUE(same.ok);
  EXPECT_FALSE(same.value.changed);
  ASSERT_TRUE(same.value.rotate_token);
  // The rotated token reaches the store without a `saveToken` call.
  EXPECT_EQ(store->token, *same.value.rotate_token);
  EXPECT_TRUE(lastRequest().value("path").toString().contains("open=n1%2Cn4&"));
  const auto act = run<ActResult>([&](auto d) { client.act("feed", d, 3); });
  EXPECT_EQ(act.value.effect, "eat");
  // The next request already uses the rotated token.
  EXPECT_EQ(header(lastRequest(), "token"), store->token);

  // The service revokes the binding.
  control("revoke", {{"reason", "unbound"}, {"reason_text", "已在手机上解除这台电脑的绑定"}});
  const auto gone = run<SessionInfo>([&](auto d) { client.session(d); });
  EXPECT_FALSE(gone.ok);
  // A revoked session fails with code -1, its stored token is cleared, and exactly one revoked
  // event is sent.
  EXPECT_EQ(gone.error.code, -1);
  EXPECT_EQ(gone.error.message, "桌面宠物登录已失效，请重新扫码");
  EXPECT_TRUE(store->token.isEmpty());
  QElapsedTimer t;
  t.start();
  // The event reaches the bridge asynchronously, after the failed reply, so the loop runs for up
  // to 5 s until it arrives.
  while (revoked.empty() && t.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(revoked.size(), 1u);
  EXPECT_EQ(revoked[0].value("reason").toString(), "unbound");
  EXPECT_FALSE(bound());
}

TEST_F(StandinTest, MisbehavingRepliesEndInTheirTexts) {
  // Binds directly through the control interface, without the scan flow, and stores the token the
  // proxy will attach.
  store->token = control("bind").toObject().value("token").toString();
  struct Case {
    const char* kind;
    QString message;
    int code;
  };
  // Each fault kind must end in its own user-facing text and code: HTTP 500 keeps its status,
  // while unreadable bodies and a busy answer come back with HTTP 200 but code 200 or 0.
  for (const Case& c : std::vector<Case>{{"500", "网络不太好，稍后再试", 500},
                                         {"nonjson", "服务器返回格式不对，稍后再试", 200},
                                         {"empty", "服务器返回格式不对，稍后再试", 200},
                                         {"busy", "桌面宠物服务繁忙", 0}}) {
    SCOPED_TRACE(c.kind);
    control("fault", {{"kind", c.kind}});
    const auto r = run<TripFriends>([&](auto d) { client.tripFriends(d); });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.message, c.message);
    EXPECT_EQ(r.error.code, c.code);
  }
  // Invalid UTF-8 arrives replaced, and the envelope around it still reads.
  control("fault", {{"kind", "badutf8"}});
  const auto bad = run<TripFriends>([&](auto d) { client.tripFriends(d); });
  EXPECT_EQ(bad.error.code, 0);
  // The invalid bytes become U+FFFD, the replacement character, in the message, and the envelope
  // is still read, so the code is 0 rather than a format error.
  EXPECT_TRUE(bad.error.message.contains(QChar(0xFFFD)));
  // The service is fine again afterwards and the token was kept.
  const auto ok = run<TripFriends>([&](auto d) { client.tripFriends(d); });
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.value.friends.size(), 4u);
  // None of these faults counts as a revocation, so the token stays stored.
  EXPECT_FALSE(store->token.isEmpty());
}

TEST_F(StandinTest, LogoutEndsTheSessionEvenWithoutReply) {
  store->token = control("bind").toObject().value("token").toString();
  control("fault", {{"kind", "500"}});
  // Logout fails with HTTP 500 here, yet the token is still cleared, and no revoked event is sent
  // because the service did not revoke anything.
  const auto r = run<QJsonValue>([&](auto d) { client.logout(d); });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.code, 500);
  EXPECT_TRUE(store->token.isEmpty());
  EXPECT_TRUE(revoked.empty());
}

}  // namespace
