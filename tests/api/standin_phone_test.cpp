// The stand-in's phone page interface over real HTTP on loopback: what the page reads (the
// bind code, the binding, the pet, the replies the pet sent), the chat messages it sends, the
// looks and outfits it puts on, and the refusal of requests that are not this machine's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include "tests/support/standin_harness.h"

namespace {

// Everything a test checks about one HTTP answer; `json` is empty when the body is not a JSON
// object.
struct Reply {
  int status = 0;
  QByteArray body;
  QJsonObject json;
  QList<QNetworkReply::RawHeaderPair> headers;
  // Header names match case-insensitively; the first match is returned, and an empty value when
  // the header is absent.
  QByteArray headerValue(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
      if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
  }
};

class StandinPhoneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standin = new QProcess;
    const kv::test::StandinStart s = kv::test::startStandin(*standin, {"--pictures-here"});
    // Only the origin is checked; an empty origin makes `SetUp` fail each test.
    ASSERT_FALSE(s.origin.isEmpty()) << s.output.toStdString();
    origin = s.origin;
  }
  static void TearDownTestSuite() {
    standin->kill();
    standin->waitForFinished(3000);
    delete standin;
  }
  void SetUp() override {
    ASSERT_FALSE(origin.isEmpty());
    post("reset");
  }

  // GET without a body, else POST; `headers` are added as given.
  Reply request(const QString& path, const QByteArray* body,
                const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    QNetworkRequest req(QUrl(origin + path));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    for (const auto& [k, v] : headers) req.setRawHeader(k, v);
    QNetworkReply* reply = body ? nam.post(req, *body) : nam.get(req);
    QElapsedTimer t;
    t.start();
    // At most 10 s; a reply that never finishes leaves `status` at 0 and the body empty.
    while (!reply->isFinished() && t.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    // Bodies that are not JSON objects leave `json` empty, and tests then read `body` or `status`
    // instead.
    out.json = QJsonDocument::fromJson(out.body).object();
    out.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return out;
  }
  Reply post(const QString& what, const QJsonObject& body = {}) {
    const QByteArray data = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return request("/_control/" + what, &data);
  }
  // The state the phone page reads.
  QJsonObject phone() { return request("/_control/phone", nullptr).json; }
  // The service's own answer to the computer (with its token), as the program asks.
  QJsonObject api(const QString& path, const QString& token, const QJsonObject* body = nullptr) {
    const QByteArray data =
        body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    // Adds the computer's token header as it would arrive from the program; with no body the
    // request is a GET.
    return request("/api/desktopPet/" + path, body ? &data : nullptr, {{"token", token.toUtf8()}})
        .json;
  }
  // Binds a device named as on the page and returns its token.
  QString bindToken() {
    return post("bind", {{"name", "书房电脑"}}).json.value("token").toString();
  }

  static inline QProcess* standin = nullptr;
  static inline QString origin;
  QNetworkAccessManager nam;
};

TEST_F(StandinPhoneTest, ThePageFollowsTheBindCodeToTheBindingAndItsRevocation) {
  QJsonObject v = phone();
  EXPECT_TRUE(v.value("bind").isNull());
  EXPECT_FALSE(v.value("bound").toBool());
  EXPECT_TRUE(v.value("seen_seconds_ago").isNull());
  // A scan before any bind code exists is refused with 404.
  EXPECT_EQ(post("scan").status, 404) << "no code to scan yet";

  const QJsonObject device{{"installation_id", "inst-1"}, {"name", "书房电脑"}};
  const QByteArray create = QJsonDocument(QJsonObject{{"device", device}}).toJson();
  // Creating a bind code needs no token; afterwards the page shows the code as waiting.
  ASSERT_EQ(request("/api/desktopPet/bind/create", &create).status, 200);
  v = phone();
  const QString code = v.value("bind")["code"].toString();
  ASSERT_FALSE(code.isEmpty());
  EXPECT_EQ(v.value("bind")["status"].toString(), "waiting");
  // A fresh code must have more than 100 seconds left to run.
  EXPECT_GT(v.value("bind")["seconds_left"].toInt(), 100);

  ASSERT_EQ(post("scan", {{"code", code}}).status, 200);
  EXPECT_EQ(phone().value("bind")["status"].toString(), "scanned");
  const QString token = post("confirm", {{"code", code}}).json.value("token").toString();
  v = phone();
  EXPECT_EQ(v.value("bind")["status"].toString(), "confirmed");
  EXPECT_TRUE(v.value("bound").toBool());
  EXPECT_EQ(v.value("device").toString(), QStringLiteral("书房电脑"));

  // The computer's signed-in requests are what "seen" counts.
  EXPECT_EQ(api("sync", token).value("code").toInt(), 1);
  // The signed-in sync just made updates "seen", so it is at most 2 seconds ago.
  EXPECT_LE(phone().value("seen_seconds_ago").toInt(), 2);

  post("revoke");
  v = phone();
  EXPECT_FALSE(v.value("bound").toBool());
  EXPECT_TRUE(v.value("revoked").toBool());
}

TEST_F(StandinPhoneTest, ChatMessagesShareOneEntryUntilThePetRepliesAndTheReplyShows) {
  const QString token = bindToken();
  // An empty text, one of only spaces, and one of 501 characters are each refused with 400 and an
  // error text.
  for (const QString& bad : {QString(), QStringLiteral("   "), QString(501, QChar('a'))}) {
    const Reply r = post("message", {{"text", bad}});
    EXPECT_EQ(r.status, 400) << bad.size();
    EXPECT_FALSE(r.json.value("error").toString().isEmpty());
  }
  // A text that is not a string is refused as well.
  EXPECT_EQ(post("message", {{"text", 5}}).status, 400);

  const QJsonObject first = post("message", {{"text", "在吗？"}}).json.value("notice").toObject();
  const QJsonObject second =
      post("message", {{"text", " 周末爬山吗？ "}}).json.value("notice").toObject();
  // One conversation: the same entry, its count grown, so that the computer bubbles it again.
  EXPECT_EQ(second.value("id"), first.value("id"));
  EXPECT_EQ(second.value("count").toInt(), 2);
  EXPECT_EQ(second.value("ids").toArray().size(), 2);
  // The entry's text is built from the latest message with its surrounding spaces trimmed.
  EXPECT_EQ(second.value("text").toString(), QStringLiteral("阿花：周末爬山吗？"));
  EXPECT_EQ(second.value("category").toString(), "chat");

  // The computer reads the thread at the entry's last item and answers there.
  post("prefs", {{"level", "full"}});
  // The thread is read at the entry's newest item id.
  const QString target = second.value("ids").toArray().last().toString();
  const QJsonObject recent = api("chat/recent?id=" + target, token).value("data").toObject();
  ASSERT_EQ(recent.value("messages").toArray().size(), 2);
  EXPECT_EQ(recent.value("messages").toArray().last()["text"].toString(),
            QStringLiteral("周末爬山吗？"));
  // Unread count taken before the reply, so its drop can be measured.
  const int unread = phone().value("unread").toInt();
  const QJsonObject answer{{"id", target}, {"text", "好呀"}, {"client_msg_id", "c1"}};
  EXPECT_EQ(api("chat/reply", token, &answer).value("data")["status"].toString(), "sent");

  const QJsonArray replies = phone().value("replies").toArray();
  ASSERT_EQ(replies.size(), 1);
  EXPECT_EQ(replies[0]["title"].toString(), QStringLiteral("阿花"));
  EXPECT_EQ(replies[0]["text"].toString(), QStringLiteral("好呀"));
  EXPECT_EQ(replies[0]["status"].toString(), "sent");
  // Answered means read: the entry is gone, and the next message starts a new one.
  EXPECT_EQ(phone().value("unread").toInt(), unread - 2);
  const QJsonObject third = post("message", {{"text", "那八点见"}}).json.value("notice").toObject();
  EXPECT_NE(third.value("id"), first.value("id"));
  EXPECT_EQ(third.value("count").toInt(), 1);
  // The new entry's thread still holds the earlier messages, three in all.
  EXPECT_EQ(api("chat/recent?id=" + third.value("ids")[0].toString(), token)
                .value("data")["messages"]
                .toArray()
                .size(),
            3);
}

TEST_F(StandinPhoneTest, LooksAndOutfitsFromThePageAndTheirPictures) {
  const QString before = phone().value("pet")["look"].toString();
  EXPECT_EQ(before, "tuanzi");
  // The current appearance version, to compare against after a successful change.
  const QString version = post("pet", {}).json.value("appearance_version").toString();

  // Names the page does not offer change nothing.
  for (const QJsonObject& bad : {QJsonObject{{"look", "unicorn"}},
                                 QJsonObject{{"equipped", QJsonObject{{"head", "helmet"}}}},
                                 QJsonObject{{"equipped", QJsonObject{{"tail", "bow"}}}},
                                 QJsonObject{{"equipped", "crown"}}}) {
    EXPECT_EQ(post("look", bad).status, 400) << QJsonDocument(bad).toJson().toStdString();
  }
  // None of the refused requests changed the look.
  EXPECT_EQ(phone().value("pet")["look"].toString(), before);

  const Reply r = post(
      "look", {{"look", "lanmei"}, {"equipped", QJsonObject{{"head", "crown"}, {"back", ""}}}});
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.json.value("appearance_version").toString(), version);
  const QJsonObject pet = phone().value("pet").toObject();
  EXPECT_EQ(pet.value("look").toString(), "lanmei");
  EXPECT_EQ(pet.value("equipped").toObject(), (QJsonObject{{"head", "crown"}}));

  // The computer is told, and the pictures the record names are drawn in the look's colours.
  const QJsonObject record = api("pet", bindToken()).value("data")["pet"].toObject();
  const QString sheet = record.value("sprite")["url"].toString();
  EXPECT_TRUE(sheet.endsWith("/pets/lanmei/sheet.png")) << sheet.toStdString();
  const QImage blue = QImage::fromData(request(QUrl(sheet).path(), nullptr).body);
  const QImage violet = QImage::fromData(request("/_images/pets/tuanzi/sheet.png", nullptr).body);
  ASSERT_FALSE(blue.isNull() || violet.isNull());
  EXPECT_EQ(blue.size(), violet.size());
  const QPoint fur(20, 30);  // inside the first frame's body
  EXPECT_EQ(QColor(blue.pixel(fur)), QColor(66, 140, 222));
  EXPECT_EQ(QColor(violet.pixel(fur)), QColor(104, 84, 196));
  const QString crown = record.value("equipped")["head"]["image_url"].toString();
  const QImage hat = QImage::fromData(request(QUrl(crown).path(), nullptr).body);
  ASSERT_FALSE(hat.isNull());
  EXPECT_EQ(QColor(hat.pixel(8, 20)), QColor(230, 180, 40));
  // At least the two sheets and the crown have been served.
  EXPECT_GE(phone().value("pictures").toInt(), 3);
}

TEST_F(StandinPhoneTest, ReadAllClosesEveryOpenItem) {
  const QString token = bindToken();
  EXPECT_GT(phone().value("unread").toInt(), 0);
  ASSERT_EQ(post("close", {{"all", true}}).status, 200);
  EXPECT_EQ(phone().value("unread").toInt(), 0);
  const QJsonArray closed = api("sync?acursor=0", token).value("data")["closed"].toArray();
  EXPECT_EQ(closed.size(), 6);
}

TEST_F(StandinPhoneTest, ServesThePageAndTakesControlOnlyFromThisMachine) {
  const Reply page = request("/phone", nullptr);
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.body.contains("/phone/app.js"));
  EXPECT_TRUE(page.headerValue("Content-Security-Policy").contains("script-src 'self'"));
  EXPECT_EQ(request("/phone/app.js", nullptr).status, 200);
  const Reply root = request("/", nullptr);
  // The root redirects to the page instead of serving it.
  EXPECT_EQ(root.status, 302);
  EXPECT_EQ(root.headerValue("Location"), "/phone");

  // The page's own origin may; another web site open in the same browser may not, nor a name
  // that only points at loopback.
  const QByteArray own = origin.toUtf8();
  const QByteArray local = QByteArray("http://localhost:") + own.mid(own.lastIndexOf(':') + 1);
  const QByteArray body = "{}";
  // Both the origin itself and `localhost` on the same port are accepted.
  EXPECT_EQ(request("/_control/rotate", &body, {{"Origin", own}}).status, 200);
  EXPECT_EQ(request("/_control/rotate", &body, {{"Origin", local}}).status, 200);
  for (const QByteArray& foreign :
       {QByteArray("http://evil.example"), QByteArray("null"), QByteArray("http://127.0.0.1:1")}) {
    const Reply r = request("/_control/revoke", &body, {{"Origin", foreign}});
    EXPECT_EQ(r.status, 403) << foreign.toStdString();
  }
  // A Host header naming another site is refused for control requests and for the page.
  EXPECT_EQ(request("/_control/state", nullptr, {{"Host", "evil.example:80"}}).status, 403);
  EXPECT_EQ(request("/phone", nullptr, {{"Host", "evil.example:80"}}).status, 403);
  // The refused revoke requests left the binding in place.
  EXPECT_FALSE(phone().value("revoked").toBool());

  // Bodies that are not one JSON object get a plain answer, not a dropped connection.
  for (const QByteArray& bad :
       {QByteArray("[1]"), QByteArray("{\"notices\": 5}"), QByteArray("not json")}) {
    const Reply r = request("/_control/notice", &bad);
    EXPECT_EQ(r.status, 400) << bad.toStdString();
    EXPECT_FALSE(r.json.value("error").toString().isEmpty());
  }
}

}  // namespace
