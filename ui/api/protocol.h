#pragma once
// The pure half of the service client: envelope unwrapping, query encoding and the ids the
// client makes itself. No bridge, no clock: callers pass the reply, the time and the random
// numbers in.

#include <QString>
#include <QStringList>

#include "common/bridge_names.h"
#include "common/bridge_port.h"
#include "common/records.h"
#include "ui/api/service_records.h"

namespace kv::api {

inline const QString kNetworkText = QStringLiteral("网络不太好，稍后再试");
inline const QString kFormatText = QStringLiteral("服务器返回格式不对，稍后再试");
inline const QString kRevokedText = QStringLiteral("桌面宠物登录已失效，请重新扫码");
inline const QString kBusyText = QStringLiteral("桌面宠物服务繁忙");

inline constexpr int kTokenLength = 64;
inline constexpr int kMaxOpenIds = 40;
inline constexpr int kMaxPath = 1200;  // the proxy refuses longer paths
inline constexpr int kMaxHostName = 20;

// What one request came to: on success the envelope's data as it came (may be
// absent/undefined), and whether the failure is a revocation.
struct Unwrapped : Outcome<QJsonValue, ApiError> {
  bool revoked = false;
  RevokedPayload revokedPayload;  // when revoked
};

// The proxy refused or could not send: `text` is its failure text (empty: none given).
Unwrapped unwrapFailure(const QString& text);
// The proxy answered an HTTP reply.
Unwrapped unwrapReply(int status, const QString& body);

// encodeURIComponent: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) is percent-encoded as UTF-8.
QString encodeComponent(const QString& s);
// application/x-www-form-urlencoded value: space as "+", everything but A-Z a-z 0-9 * - . _ ~
// percent-encoded ("~" stays as it is: the path goes out exactly as built, and an escaped "~"
// would not; the service decodes both to the same text).
QString formEncode(const QString& s);
// A number as the service expects it in a query: whole numbers without fraction or exponent.
QString decimal(double n);

struct SyncArgs {
  QString v;  // empty asks for a full answer
  double cursor = 0;
  double acursor = 0;
  QStringList open;
  double vcursor = 0;
  bool present = false;
};

// The sync path with its query, keys in the service's order. At most 40 open ids are sent;
// if the path would still be longer than the proxy allows, trailing open ids are left out.
// Values holding ".." cannot pass the proxy: such open ids are left out, such a fingerprint
// is sent empty.
QString syncPath(const SyncArgs& a, const QString& appVersion);

// Lower-case base 36 of a non-negative whole number.
QString base36(qint64 n);
// Up to 8 base-36 digits after the point of a fraction in [0, 1).
QString base36Fraction(double r);
// "desk-" + time in base 36 + "-" + random digits.
QString clientActionId(qint64 wallMs, double r);
// time in base 36 directly followed by random digits.
QString clientMsgId(qint64 wallMs, double r);
int clampTouchCount(int count);
// The first 20 UTF-16 units of the host name, without splitting a surrogate pair.
QString deviceName(const QString& hostName);
// A stored token counts only when it has exactly 64 characters.
bool tokenUsable(const QString& token);

}  // namespace kv::api
