// Envelope unwrapping, query encoding and client-made ids.
#include "ui/api/protocol.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::api;

namespace {

// One table row: the HTTP status and body given to unwrapReply, and the expected success flag,
// error text, error code and revocation flag.
struct EnvelopeCase {
  const char* name;
  int status;
  QString body;
  bool ok;
  QString message;
  int code;
  bool revoked;
};

TEST(Envelope, RepliesEndInTheirErrorTextOrData) {
  const QString busy = kBusyText, net = kNetworkText, fmt = kFormatText, rev = kRevokedText;
  // A status outside 200..299 gives the network text with the status as code. A body that is not a
  // JSON object gives the format text. A code that is not an integer gives the busy text, both
  // with the status as code. Code -1 revokes, with msg or the default text. Any other non-1 code
  // uses a non-empty string msg or else the busy text.
  const std::vector<EnvelopeCase> cases = {
      {"success", 200, R"({"code":1,"data":{"a":1}})", true, "", 0, false},
      {"2xx other than 200", 204, R"({"code":1})", true, "", 0, false},
      {"status 500 with html", 500, "<html>oops</html>", false, net, 500, false},
      {"status 199", 199, R"({"code":1})", false, net, 199, false},
      {"status 300", 300, R"({"code":1})", false, net, 300, false},
      {"empty body", 200, "", false, fmt, 200, false},
      {"truncated", 200, R"({"code":1,"data":{"a")", false, fmt, 200, false},
      {"not json", 201, "Bad Gateway", false, fmt, 201, false},
      {"json array", 200, "[1,2]", false, fmt, 200, false},
      {"invalid utf-8 replaced", 200, QString::fromUtf8("{\"code\":1,\"msg\":\"\xff\xfe\"}"), true,
       "", 0, false},
      {"revoked bare", 200, R"({"code":-1})", false, rev, -1, true},
      {"revoked with msg", 200, R"({"code":-1,"msg":"已在手机上解绑","data":{"reason":"x"}})",
       false, "已在手机上解绑", -1, true},
      {"code 0 empty msg", 200, R"({"code":0,"msg":""})", false, busy, 0, false},
      {"code 4001 with msg", 200, R"({"code":4001,"msg":"今天次数用完了"})", false,
       "今天次数用完了", 4001, false},
      {"code as text", 200, R"({"code":"1","data":{}})", false, busy, 200, false},
      {"code absent", 202, R"({"data":{}})", false, busy, 202, false},
      {"code fraction", 200, R"({"code":1.5})", false, busy, 200, false},
      {"msg not text", 200, R"({"code":7,"msg":42})", false, busy, 7, false},
  };
  for (const EnvelopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Unwrapped u = unwrapReply(c.status, c.body);
    EXPECT_EQ(u.ok, c.ok);
    EXPECT_EQ(u.revoked, c.revoked);
    // The error fields are checked only for failures.
    if (!c.ok) {
      EXPECT_EQ(u.error.message, c.message);
      EXPECT_EQ(u.error.code, c.code);
    }
  }
}

TEST(Envelope, DataIsPassedOnAndFailureDataIsAnObject) {
  Unwrapped ok = unwrapReply(200, R"({"code":1,"data":"odd"})");
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.value.toString(), "odd");  // decoders turn it into defaults

  // On failure, data is kept only when it is an object; a string leaves error.data empty.
  Unwrapped fail = unwrapReply(200, R"({"code":3,"data":{"left":0}})");
  EXPECT_EQ(fail.error.data.value("left").toInt(-1), 0);
  Unwrapped strData = unwrapReply(200, R"({"code":3,"data":"x"})");
  EXPECT_TRUE(strData.error.data.isEmpty());

  // A revocation fills revokedPayload from data and also keeps data in the error.
  Unwrapped rev = unwrapReply(
      200, R"({"code":-1,"data":{"reason":"unbound","reason_text":"已在手机上解除绑定"}})");
  EXPECT_EQ(rev.revokedPayload.reason, "unbound");
  EXPECT_EQ(rev.revokedPayload.reason_text, "已在手机上解除绑定");
  EXPECT_EQ(rev.error.data.value("reason").toString(), "unbound");
}

TEST(Envelope, ProxyFailures) {
  EXPECT_EQ(unwrapFailure("接口地址不对").error.message, "接口地址不对");
  // An empty proxy failure falls back to the network text, always with code 0.
  EXPECT_EQ(unwrapFailure("").error.message, kNetworkText);
  EXPECT_EQ(unwrapFailure("请求太大").error.code, 0);
}

TEST(Encoding, ComponentAndForm) {
  // Everything except letters, digits and -_.!~*'() is percent-encoded; non-ASCII text is encoded
  // as its UTF-8 bytes.
  EXPECT_EQ(encodeComponent("a b+c/d?e=f&g,h"), "a%20b%2Bc%2Fd%3Fe%3Df%26g%2Ch");
  EXPECT_EQ(encodeComponent("-_.!~*'()"), "-_.!~*'()");
  EXPECT_EQ(encodeComponent("猫"), "%E7%8C%AB");
  // Unreserved characters are never escaped: the path is sent exactly as built.
  EXPECT_EQ(encodeComponent("t.a..b...c."), "t.a..b...c.");
  // Form encoding turns spaces into "+" and, unlike encodeComponent, escapes ! ' ( ) while keeping
  // * and ~.
  EXPECT_EQ(formEncode("a b,c*~!'()"), "a+b%2Cc*~%21%27%28%29");
  EXPECT_EQ(formEncode("1.0.9"), "1.0.9");
  EXPECT_EQ(formEncode("a..b"), "a..b");
  EXPECT_EQ(decimal(0), "0");
  EXPECT_EQ(decimal(1790000000123.0), "1790000000123");
  EXPECT_EQ(decimal(-3), "-3");
  // decimal prints whole numbers without a fraction or exponent, and NaN prints as "0".
  EXPECT_EQ(decimal(std::nan("")), "0");
}

TEST(SyncQuery, KeysInOrderWithFormEncoding) {
  SyncArgs a;
  a.v = "f 1";
  a.cursor = 12;
  a.acursor = 3;
  a.open = {"n1", "n2"};
  a.vcursor = 0;
  a.present = true;
  // Keys always come in the order v, cursor, acursor, open, vcursor, present, av. Open ids are
  // joined by a comma, sent as %2C, and present becomes 1 or 0.
  EXPECT_EQ(
      syncPath(a, "1.0.9"),
      "/api/desktopPet/sync?v=f+1&cursor=12&acursor=3&open=n1%2Cn2&vcursor=0&present=1&av=1.0.9");
  SyncArgs empty;
  // Every key is present even when empty, and numbers default to 0.
  EXPECT_EQ(syncPath(empty, ""),
            "/api/desktopPet/sync?v=&cursor=0&acursor=0&open=&vcursor=0&present=0&av=");
}

TEST(SyncQuery, OpenIdsCutTo40AndToThePathLimit) {
  SyncArgs a;
  for (int i = 0; i < 45; ++i) a.open << QString("n%1").arg(i);
  const QString path = syncPath(a, "1.0.9");
  // Only the first 40 open ids, n0 to n39, are sent.
  EXPECT_TRUE(path.contains("n39&vcursor"));
  EXPECT_FALSE(path.contains("n40"));

  SyncArgs longIds;
  // Forty 60-character ids would exceed kMaxPath, so ids are dropped until the UTF-8 length fits,
  // keeping the first id and the av tail.
  for (int i = 0; i < 40; ++i) longIds.open << QString(60, QChar('a' + i % 26));
  const QString cut = syncPath(longIds, "1.0.9");
  EXPECT_LE(cut.toUtf8().size(), kMaxPath);
  EXPECT_TRUE(cut.contains(longIds.open.first()));
  EXPECT_TRUE(cut.endsWith("&av=1.0.9"));

  // The proxy refuses "..": such ids are left out, such a fingerprint asks for everything.
  SyncArgs dotted;
  dotted.v = "f..1";
  dotted.open = {"n1", "a..b", "n2"};
  EXPECT_EQ(syncPath(dotted, "1.0.9"),
            "/api/desktopPet/sync?v=&cursor=0&acursor=0&open=n1%2Cn2&vcursor=0&present=0&av=1.0.9");
}

TEST(Ids, ActionAndMessageIds) {
  const qint64 now = 1790000000000;
  const QString t = QString::number(now, 36);
  EXPECT_EQ(clientActionId(now, 0.5), "desk-" + t + "-i");
  EXPECT_EQ(clientMsgId(now, 0.5), t + "i");
  EXPECT_EQ(clientActionId(now, 0), "desk-" + t + "-");
  const QString r = base36Fraction(0.123456789);
  EXPECT_EQ(r.size(), 8);
  for (QChar c : r) EXPECT_TRUE(c.isDigit() || (c >= 'a' && c <= 'z'));
  EXPECT_EQ(base36Fraction(0.999999999999).size(), 8);
  // Fractions below 1 give at most 8 base-36 digits with trailing zeros dropped: 0.5 gives "i" and
  // 0 gives nothing. The value 1.0 gives an empty string.
  EXPECT_EQ(base36Fraction(1.0), "");
}

TEST(Ids, TouchCountAndDeviceName) {
  for (auto [in, out] :
       std::vector<std::pair<int, int>>{{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {25, 25}, {30, 25}})
    EXPECT_EQ(clampTouchCount(in), out) << in;
  EXPECT_EQ(deviceName("desk-01"), "desk-01");
  // Names are cut to 20 UTF-16 units.
  EXPECT_EQ(deviceName(QString(30, 'x')), QString(20, 'x'));
  // An emoji straddling the cut is left out whole rather than split in half.
  const QString straddle = QString(19, 'x') + QString::fromUtf8("😀") + "yy";
  // The emoji takes units 20 and 21, so keeping it would break the limit; it is dropped whole,
  // leaving 19 characters.
  EXPECT_EQ(deviceName(straddle), QString(19, 'x'));
  EXPECT_TRUE(tokenUsable(QString(64, 'a')));
  EXPECT_FALSE(tokenUsable(QString(63, 'a')));
}

}  // namespace
