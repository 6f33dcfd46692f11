#include "ui/api/protocol.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace kv::api {

namespace {

Unwrapped failure(const QString& message, int code, const QJsonObject& data = {}) {
  Unwrapped u;
  u.error = {message, code, data};
  return u;
}

bool isUnreserved(char c, const char* extra) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  for (const char* p = extra; *p; ++p)
    if (*p == c) return true;
  return false;
}

void appendEscaped(QString& out, unsigned char c) {
  static const char hex[] = "0123456789ABCDEF";
  out.append(QLatin1Char('%'));
  out.append(QLatin1Char(hex[c >> 4]));
  out.append(QLatin1Char(hex[c & 15]));
}

}  // namespace

Unwrapped unwrapFailure(const QString& text) {
  return failure(text.isEmpty() ? kNetworkText : text, 0);
}

Unwrapped unwrapReply(int status, const QString& body) {
  if (status < 200 || status >= 300) return failure(kNetworkText, status);
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &err);
  // Only an object can be the envelope; an array or a bare value is as unreadable as garbage.
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return failure(kFormatText, status);
  const QJsonObject env = doc.object();
  const QJsonValue codeValue = env.value(QLatin1String("code"));
  const QJsonValue dataValue = env.value(QLatin1String("data"));
  const QJsonObject data = dataValue.isObject() ? dataValue.toObject() : QJsonObject();
  const QString msg = env.value(QLatin1String("msg")).toString();
  const double code = codeValue.isDouble() ? codeValue.toDouble() : std::nan("");

  if (code == -1) {
    Unwrapped u = failure(msg.isEmpty() ? kRevokedText : msg, -1, data);
    u.revoked = true;
    u.revokedPayload = revokedPayloadFrom(data);
    return u;
  }
  if (code != 1) {
    // A code that is not a whole number cannot be passed on; the HTTP status stands for it.
    const bool whole = std::isfinite(code) && code == std::trunc(code) && std::abs(code) < 2e9;
    return failure(msg.isEmpty() ? kBusyText : msg, whole ? int(code) : status, data);
  }
  Unwrapped u;
  u.ok = true;
  u.value = dataValue;
  return u;
}

namespace {
// Percent-encodes everything outside `unreserved`. Unreserved characters always travel as they
// stand: an escaped one would be decoded on the way out, and the proxy refuses such paths.
QString encodeWith(const QString& s, const char* unreserved, bool spaceAsPlus) {
  QString out;
  const QByteArray bytes = s.toUtf8();
  for (const char c : bytes) {
    if (spaceAsPlus && c == ' ')
      out.append(QLatin1Char('+'));
    else if (isUnreserved(c, unreserved))
      out.append(QLatin1Char(c));
    else
      appendEscaped(out, static_cast<unsigned char>(c));
  }
  return out;
}
}  // namespace

QString encodeComponent(const QString& s) { return encodeWith(s, "-_.!~*'()", false); }

QString formEncode(const QString& s) { return encodeWith(s, "*-._~", true); }

QString decimal(double n) {
  if (!std::isfinite(n)) return QStringLiteral("0");
  if (n == std::trunc(n) && std::abs(n) < 1e18) return QString::number(qint64(n));
  return QString::number(n, 'g', 17);
}

QString syncPath(const SyncArgs& a, const QString& appVersion) {
  // The proxy refuses any path holding "..". An id holding it is left out like one that does
  // not fit, and such a fingerprint asks for a full answer instead of failing every sync.
  const auto sendable = [](const QString& s) { return !s.contains(QLatin1String("..")); };
  QStringList open;
  for (const QString& id : a.open.mid(0, kMaxOpenIds))
    if (sendable(id)) open.append(id);
  const QString v = sendable(a.v) ? a.v : QString();
  const QString base = QStringLiteral("/api/desktopPet/sync?v=") + formEncode(v) +
                       QStringLiteral("&cursor=") + decimal(a.cursor) +
                       QStringLiteral("&acursor=") + decimal(a.acursor) + QStringLiteral("&open=");
  const QString tail = QStringLiteral("&vcursor=") + decimal(a.vcursor) +
                       QStringLiteral("&present=") +
                       (a.present ? QLatin1Char('1') : QLatin1Char('0')) + QStringLiteral("&av=") +
                       formEncode(appVersion);
  for (;;) {
    const QString path = base + formEncode(open.join(QLatin1Char(','))) + tail;
    // A path the proxy would refuse would fail every sync while these ids stay open.
    if (open.isEmpty() || path.toUtf8().size() <= kMaxPath) return path;
    open.removeLast();
  }
}

QString base36(qint64 n) {
  if (n <= 0) return QStringLiteral("0");
  return QString::number(n, 36);
}

QString base36Fraction(double r) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  QString out;
  if (!(r > 0 && r < 1)) return out;
  while (out.size() < 8 && r > 0) {
    r *= 36;
    const int d = std::min(35, int(r));
    out.append(QLatin1Char(digits[d]));
    r -= d;
  }
  return out;
}

QString clientActionId(qint64 wallMs, double r) {
  return QStringLiteral("desk-") + base36(wallMs) + QLatin1Char('-') + base36Fraction(r);
}

QString clientMsgId(qint64 wallMs, double r) { return base36(wallMs) + base36Fraction(r); }

int clampTouchCount(int count) { return std::clamp(count, 1, 25); }

QString deviceName(const QString& hostName) {
  if (hostName.size() <= kMaxHostName) return hostName;
  const int cut = hostName.at(kMaxHostName - 1).isHighSurrogate() ? kMaxHostName - 1 : kMaxHostName;
  return hostName.left(cut);
}

bool tokenUsable(const QString& token) { return token.size() == kTokenLength; }

}  // namespace kv::api
