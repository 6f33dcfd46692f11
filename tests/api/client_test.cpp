// The service client against a scripted bridge: requests as sent, token rules, revocation.
#include "ui/api/client.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "tests/support/fake_bridge.h"

using namespace kv;

namespace {

// Builds a compact service reply with "code" and "data", adding "msg" only when it is non-empty;
// the default code 1 is the success code in the protocol tests.
QString envelope(const QJsonValue& data, int code = 1, const QString& msg = {}) {
  QJsonObject o{{"code", code}, {"data", data}};
  if (!msg.isEmpty()) o.insert("msg", msg);
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Exactly 64 characters, the only length the token checks accept.
const QString kToken64 = QString(64, 'a');

class ClientTest : public ::testing::Test {
 protected:
  ManualLoop loop;
  test::FakeBridge bridge{loop};
  Native native{bridge};
  // The random source always yields 0.5, which is 18/36 and so the single base-36 digit "i" in
  // every client-made id below.
  ApiClient client{native, loop, [] { return 0.5; }};

  // Scripts system info and the installation id, and makes every API call succeed with empty data
  // until a test scripts something else.
  void SetUp() override {
    bridge.answer(cmd::kSystemInfo, QJsonObject{{"os", "linux"},
                                                {"os_version", "6.1"},
                                                {"app_version", "1.0.9"},
                                                {"host_name", "a-very-long-host-name-here"}});
    bridge.answer(cmd::kInstallationId, "dp-0123456789abcdef0123456789abcdef");
    replyWith(200, envelope(QJsonObject()));
  }
  void replyWith(int status, const QString& body) {
    bridge.answer(cmd::kApiCall, toJson(ApiReply{status, body}));
  }
  QJsonObject lastApiCall() const {
    const auto calls = bridge.callsOf(cmd::kApiCall);
    return calls.empty() ? QJsonObject() : calls.back().args;
  }
  QJsonObject lastBody() const {
    // The request body travels as a JSON string inside the call's args; a null or non-JSON body
    // parses to an empty object.
    return QJsonDocument::fromJson(lastApiCall().value("body").toString().toUtf8()).object();
  }
  // Index of the first call of `command` in the recorded order, or -1.
  int indexOf(const QString& command) const {
    for (size_t i = 0; i < bridge.calls.size(); ++i)
      if (bridge.calls[i].command == command) return int(i);
    return -1;
  }
};

// For each endpoint, checks the HTTP method, the path with its query values percent-encoded, and
// the JSON body, or no body at all for GETs.
TEST_F(ClientTest, EveryEndpointSendsItsMethodPathAndBody) {
  struct Case {
    const char* name;
    std::function<void()> call;
    QString method, path;
    QJsonValue body;  // null: no body
  };
  const std::vector<Case> cases = {
      {"bindPoll", [&] { client.bindPoll("p/t+k=1", {}); }, "GET",
       "/api/desktopPet/bind/poll?poll_token=p%2Ft%2Bk%3D1", QJsonValue()},
      {"session", [&] { client.session({}); }, "GET", "/api/desktopPet/session", QJsonValue()},
      {"pet", [&] { client.pet({}); }, "GET", "/api/desktopPet/pet", QJsonValue()},
      {"ack",
       [&] {
         client.ack({"n1", "n2"}, "read", {});
       },
       "POST", "/api/desktopPet/notice/ack",
       QJsonObject{{"ids", QJsonArray{"n1", "n2"}}, {"action", "read"}}},
      {"openOnPhone", [&] { client.openOnPhone("u42", {}); }, "POST",
       "/api/desktopPet/notice/openOnPhone", QJsonObject{{"id", "u42"}}},
      {"visitorAct", [&] { client.visitorAct(9, "flower", {}); }, "POST",
       "/api/desktopPet/visitorAct", QJsonObject{{"visitor_pet_id", 9}, {"kind", "flower"}}},
      {"chatRecent", [&] { client.chatRecent("n7 #x", {}); }, "GET",
       "/api/desktopPet/chat/recent?id=n7%20%23x", QJsonValue()},
      {"proactive", [&] { client.proactive("want_walk", {}); }, "POST", "/api/desktopPet/proactive",
       QJsonObject{{"proactive_kind", "want_walk"}}},
      {"tripFriends", [&] { client.tripFriends({}); }, "GET", "/api/desktopPet/trip/friends",
       QJsonValue()},
      {"tripStart", [&] { client.tripStart(31, {}); }, "POST", "/api/desktopPet/trip/start",
       QJsonObject{{"host_pet_id", 31}}},
      {"tripMessage", [&] { client.tripMessage(12, 2, {}); }, "POST",
       "/api/desktopPet/trip/message", QJsonObject{{"trip_id", 12}, {"phrase", 2}}},
      {"tripRecall", [&] { client.tripRecall({}); }, "POST", "/api/desktopPet/trip/recall",
       QJsonObject()},
      {"settings",
       [&] {
         client.settings({{"lock_hide", true}}, {});
       },
       "POST", "/api/desktopPet/settings", QJsonObject{{"lock_hide", true}}},
      {"logout", [&] { client.logout({}); }, "POST", "/api/desktopPet/logout", QJsonObject()},
  };
  // bridge.clear() empties the recorded calls, so lastApiCall() sees only this case's request;
  // flush() runs the queued work that reaches the bridge.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge.clear();
    c.call();
    loop.flush();
    const QJsonObject args = lastApiCall();
    EXPECT_EQ(args.value("method").toString(), c.method);
    EXPECT_EQ(args.value("path").toString(), c.path);
    if (c.body.isNull())
      EXPECT_TRUE(args.value("body").isNull());
    else
      EXPECT_EQ(lastBody(), c.body.toObject());
  }
}

TEST_F(ClientTest, ActAndChatReplyMakeTheirIds) {
  // Client-made ids start with the loop's wall time in base 36.
  const QString t = QString::number(loop.wallMs(), 36);
  // The touch count is clamped into 1..25: 0 becomes 1, 30 becomes 25, and 3 is kept.
  for (auto [given, sent] : std::vector<std::pair<int, int>>{{0, 1}, {30, 25}, {3, 3}}) {
    client.act("pet", {}, given);
    loop.flush();
    EXPECT_EQ(lastBody().value("touch_count").toInt(), sent);
  }
  client.act("feed", {});
  loop.flush();
  // With no count given, act sends 1, and its action id is "desk-", the time, "-", then "i" from
  // the 0.5 random source.
  EXPECT_EQ(lastBody(),
            (QJsonObject{
                {"action", "feed"}, {"client_action_id", "desk-" + t + "-i"}, {"touch_count", 1}}));
  client.chatReply("n5", "好的", {});
  loop.flush();
  EXPECT_EQ(lastApiCall().value("path").toString(), "/api/desktopPet/chat/reply");
  // Chat reply ids have no prefix or dash: the time then the random digit.
  EXPECT_EQ(lastBody(), (QJsonObject{{"id", "n5"}, {"text", "好的"}, {"client_msg_id", t + "i"}}));
}

TEST_F(ClientTest, BindCreateDescribesThisComputer) {
  std::optional<ApiResult<BindTicket>> got;
  replyWith(200, envelope(QJsonObject{{"poll_token", "pt"},
                                      {"qr_content", "https://svc.example/d/pet?b=X"},
                                      {"expires_in", 120},
                                      {"poll_interval", 2}}));
  client.bindCreate([&](const ApiResult<BindTicket>& r) { got = r; });
  loop.flush();
  EXPECT_EQ(lastApiCall().value("path").toString(), "/api/desktopPet/bind/create");
  // The host name is cut to 20 characters: "a-very-long-host-name-here" keeps
  // "a-very-long-host-nam".
  EXPECT_EQ(lastBody().value("device").toObject(),
            (QJsonObject{{"installation_id", "dp-0123456789abcdef0123456789abcdef"},
                         {"name",
                          "a-very-long-host-na"
                          "m"},
                         {"os", "linux"},
                         {"os_version", "6.1"},
                         {"app_version", "1.0.9"}}));
  ASSERT_TRUE(got && got->ok);
  EXPECT_EQ(got->value.poll_token, "pt");

  // When the installation id cannot be read, the bridge's own failure text reaches the caller with
  // code 0.
  bridge.refuse(cmd::kInstallationId, "磁盘已满");
  client.bindCreate([&](const ApiResult<BindTicket>& r) { got = r; });
  loop.flush();
  EXPECT_FALSE(got->ok);
  EXPECT_EQ(got->error.message, "磁盘已满");
  EXPECT_EQ(got->error.code, 0);
}

// The token is read from the store on every call, and only a 64-character string counts as bound.
TEST_F(ClientTest, HasTokenReadsAfreshAndJudgesLength) {
  struct Case {
    const char* name;
    std::optional<QJsonValue> stored;  // nullopt: the read fails with `failure`
    QString failure;
    bool bound, denied;
  };
  // Only the exact refusal text "KEYCHAIN_DENIED" sets keychainDenied(); other read failures and
  // an empty store leave it false.
  const std::vector<Case> cases = {
      {"64 chars", QJsonValue(kToken64), "", true, false},
      {"63 chars", QJsonValue(QString(63, 'a')), "", false, false},
      {"nothing stored", QJsonValue(), "", false, false},
      {"store refused", std::nullopt, "KEYCHAIN_DENIED", false, true},
      {"other failure", std::nullopt, "no such bridge", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored)
      bridge.answer(cmd::kTokenGet, *c.stored);
    else
      bridge.refuse(cmd::kTokenGet, c.failure);
    std::optional<bool> bound;
    client.hasToken([&](bool b) { bound = b; });
    loop.flush();
    EXPECT_EQ(bound, std::optional<bool>(c.bound));
    EXPECT_EQ(client.keychainDenied(), c.denied);
  }
  // One store read per case shows that nothing is cached between calls.
  EXPECT_EQ(bridge.callsOf(cmd::kTokenGet).size(), cases.size());
}

TEST_F(ClientTest, RevocationClearsTokenThenBroadcastsThenFails) {
  // Code -1 is the revocation code; with no "msg" the client falls back to its default revocation
  // text.
  replyWith(200, R"({"code":-1})");
  std::optional<ApiResult<SessionInfo>> got;
  client.session([&](const ApiResult<SessionInfo>& r) {
    got = r;
    // By the time the caller hears of it, the token is cleared and the event is out.
    EXPECT_GE(indexOf(cmd::kTokenClear), 0);
    EXPECT_EQ(bridge.events.size(), 1u);
  });
  loop.flush();
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->ok);
  EXPECT_EQ(got->error.code, -1);
  EXPECT_EQ(got->error.message, "桌面宠物登录已失效，请重新扫码");
  ASSERT_EQ(bridge.events.size(), 1u);
  EXPECT_EQ(bridge.events[0].first, event::kSessionRevoked);
  // With no data in the reply, both reason fields are sent as empty strings.
  EXPECT_EQ(bridge.events[0].second.toObject(), (QJsonObject{{"reason", ""}, {"reason_text", ""}}));

  bridge.clear();
  // A server "msg" replaces the default text in the caller's error, and the event takes its
  // reason_text from the reply's data.
  replyWith(200, envelope(QJsonObject{{"reason", "unbound"}, {"reason_text", "已在手机上解除绑定"}},
                          -1, "请重新绑定"));
  client.pet([&](const ApiResult<PetReply>& r) { EXPECT_EQ(r.error.message, "请重新绑定"); });
  loop.flush();
  EXPECT_EQ(bridge.events.at(0).second.toObject().value("reason_text").toString(),
            "已在手机上解除绑定");
}

// Each case scripts one failure path and checks the text and code the caller gets.
TEST_F(ClientTest, FailuresReachTheCallerWithTheirTexts) {
  struct Case {
    const char* name;
    std::function<void()> script;
    QString message;
    int code;
  };
  // A proxy refusal keeps its text with code 0, and an empty refusal or a non-reply answer falls
  // back to the network text. An HTTP error keeps its status as the code, unparsable JSON gives
  // the format text with the status, and code 0 with an empty msg gives the busy text.
  const std::vector<Case> cases = {
      {"proxy refusal", [&] { bridge.refuse(cmd::kApiCall, "接口地址不对"); }, "接口地址不对", 0},
      {"proxy empty failure", [&] { bridge.refuse(cmd::kApiCall, ""); }, "网络不太好，稍后再试", 0},
      {"proxy answers nonsense", [&] { bridge.answer(cmd::kApiCall, "???"); },
       "网络不太好，稍后再试", 0},
      {"http 502", [&] { replyWith(502, "<html/>"); }, "网络不太好，稍后再试", 502},
      {"not json", [&] { replyWith(200, "{\"code\":1,"); }, "服务器返回格式不对，稍后再试", 200},
      {"busy", [&] { replyWith(200, R"({"code":0,"msg":""})"); }, "桌面宠物服务繁忙", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    std::optional<ApiResult<TripFriends>> got;
    client.tripFriends([&](const ApiResult<TripFriends>& r) { got = r; });
    loop.flush();
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->ok);
    EXPECT_EQ(got->error.message, c.message);
    EXPECT_EQ(got->error.code, c.code);
  }
  // None of these failures clear the token; only a revocation reply does that.
  EXPECT_TRUE(bridge.callsOf(cmd::kTokenClear).empty());
}

// A rotate_token in the sync reply is written with kTokenSet before the caller's callback runs.
TEST_F(ClientTest, SyncRotatesTokenAndSendsTheVersion) {
  api::SyncArgs args;
  args.open = {"n1"};
  replyWith(200, envelope(QJsonObject{{"changed", false}, {"rotate_token", kToken64}}));
  std::optional<ApiResult<SyncResult>> got;
  client.sync(args, [&](const ApiResult<SyncResult>& r) {
    got = r;
    EXPECT_EQ(bridge.callsOf(cmd::kTokenSet).size(), 1u);  // stored before the caller goes on
  });
  loop.flush();
  ASSERT_TRUE(got && got->ok);
  // The sync path ends with present=0 from the default args and av taken from the scripted system
  // info.
  EXPECT_TRUE(lastApiCall().value("path").toString().endsWith("&present=0&av=1.0.9"));
  ASSERT_EQ(bridge.callsOf(cmd::kTokenSet).size(), 1u);
  EXPECT_EQ(bridge.callsOf(cmd::kTokenSet)[0].args.value("token").toString(), kToken64);

  // A 63-character string, a number and null are all refused as tokens, so nothing is stored.
  for (const QJsonValue& bad : {QJsonValue(QString(63, 'a')), QJsonValue(65), QJsonValue()}) {
    bridge.clear();
    replyWith(200, envelope(QJsonObject{{"changed", true}, {"rotate_token", bad}}));
    client.sync(args, {});
    loop.flush();
    EXPECT_TRUE(bridge.callsOf(cmd::kTokenSet).empty());
  }
  // The version is asked for once and remembered.
  EXPECT_EQ(bridge.callsOf(cmd::kSystemInfo).size(), 0u);
}

// A failed system-info read sends an empty av and is not remembered, so the next sync asks again.
TEST_F(ClientTest, SyncWithoutSystemInfoSendsEmptyVersionAndAsksAgain) {
  bridge.refuse(cmd::kSystemInfo, "boom");
  client.sync({}, {});
  loop.flush();
  EXPECT_TRUE(lastApiCall().value("path").toString().endsWith("&av="));
  client.sync({}, {});
  loop.flush();
  EXPECT_EQ(bridge.callsOf(cmd::kSystemInfo).size(), 2u);
  bridge.answer(cmd::kSystemInfo, QJsonObject{{"app_version", "2.0.0"}});
  client.sync({}, {});
  client.sync({}, {});
  loop.flush();
  // Both syncs start before either answer arrives, so each asks, taking the count from 2 to 4.
  EXPECT_EQ(bridge.callsOf(cmd::kSystemInfo).size(), 4u);  // both syncs asked while empty
  client.sync({}, {});
  loop.flush();
  // Once an answer is held, later syncs reuse it without asking.
  EXPECT_EQ(bridge.callsOf(cmd::kSystemInfo).size(), 4u);
  EXPECT_TRUE(lastApiCall().value("path").toString().endsWith("&av=2.0.0"));
}

// Logout clears the stored token before the caller hears back, even when the request itself fails.
TEST_F(ClientTest, LogoutClearsTokenEvenWhenTheRequestFails) {
  bridge.refuse(cmd::kApiCall, "网络不太好，稍后再试");
  std::optional<ApiResult<QJsonValue>> got;
  client.logout([&](const ApiResult<QJsonValue>& r) {
    got = r;
    EXPECT_EQ(bridge.callsOf(cmd::kTokenClear).size(), 1u);
  });
  loop.flush();
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->ok);
  EXPECT_EQ(got->error.message, "网络不太好，稍后再试");
  // A logout is not a revocation, so no session-revoked event is broadcast.
  EXPECT_TRUE(bridge.events.empty());
}

// The client is destroyed before the loop runs its queued work, so its callback must not run.
TEST_F(ClientTest, AnswersAfterTheClientIsGoneAreDropped) {
  bool called = false;
  {
    ApiClient shortLived(native, loop, [] { return 0.1; });
    shortLived.session([&](const ApiResult<SessionInfo>&) { called = true; });
  }
  loop.flush();
  EXPECT_FALSE(called);
}

}  // namespace
