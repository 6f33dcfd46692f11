/*
 * Turns the release manifest's JSON into one of three readings: a refusal with a reason, nothing
 * when the running version is already the newest, or an offer for this platform. readManifest
 * checks in a fixed order: a JSON object, a release version, a version newer than the running one,
 * an entry for the target, an address that isUpdateAddress accepts, and a signature. firstChars
 * bounds any manifest text shown to the user.
 */
#include "native/updater/update_manifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "common/version.h"

namespace kv {

namespace {

// The bare key wins over kinds; among kinds the alphabetical first, so the choice is stable.
QJsonObject platformEntry(const QJsonObject& platforms, const QString& target) {
  // Example: for target "windows-x86_64" with keys "windows-x86_64-msi" and "windows-x86_64-exe"
  // and no bare key, the sorted order picks "-exe". A key that is just the target plus "-" is
  // skipped by the size check. No match returns an empty object, which readManifest reports as a
  // missing package, so an empty entry counts as missing too.
  if (platforms.value(target).isObject()) return platforms.value(target).toObject();
  QStringList keys = platforms.keys();
  keys.sort();
  for (const QString& k : keys) {
    if (k.startsWith(target + u'-') && k.size() > target.size() + 1 &&
        platforms.value(k).isObject()) {
      return platforms.value(k).toObject();
    }
  }
  return {};
}

}  // namespace

bool isUpdateAddress(const QUrl& url, bool allowPlainHttp) {
  // Addresses with no host, or that carry user info, are refused whatever their scheme.
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
  return url.scheme() == u"https" || (allowPlainHttp && url.scheme() == u"http");
}

QString firstChars(const QString& text, qsizetype max) {
  qsizetype i = 0;
  // Counts code points, not QChars: with max 2, "a😀b" gives "a😀" (three QChars). A lone surrogate
  // counts as one character.
  for (qsizetype n = 0; i < text.size() && n < max; ++n) {
    i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
  }
  return text.left(i);
}

ManifestReading readManifest(const QByteArray& json, const QString& runningVersion,
                             const QString& target, bool allowPlainHttp) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) {
    return {QStringLiteral("更新清单不是 JSON 对象"), std::nullopt};
  }
  const QJsonObject m = doc.object();
  const QString version = m.value(u"version").toString();
  if (!isReleaseVersion(version)) {
    // Only the first 40 characters of a bad version go into the message.
    return {QStringLiteral("更新清单的版本号不对：%1").arg(firstChars(version, 40)), std::nullopt};
  }
  // Equal or older gives an empty reading, with neither error nor offer. This is decided before
  // the platform lookup, so a manifest that lacks this platform is not an error while nothing
  // newer exists.
  if (compareVersion(version, runningVersion) <= 0) return {};

  const QJsonObject entry = platformEntry(m.value(u"platforms").toObject(), target);
  if (entry.isEmpty()) {
    return {QStringLiteral("更新清单里没有 %1 的安装包").arg(target), std::nullopt};
  }
  const QUrl url(entry.value(u"url").toString(), QUrl::StrictMode);
  if (!isUpdateAddress(url, allowPlainHttp)) {
    return {QStringLiteral("更新包的地址不对"), std::nullopt};
  }
  const QString signature = entry.value(u"signature").toString();
  // A signature of only whitespace counts as missing; the offer keeps the text untrimmed.
  if (signature.trimmed().isEmpty()) return {QStringLiteral("更新包没有签名"), std::nullopt};
  return {{},
          UpdateOffer{version, firstChars(m.value(u"notes").toString(), kNotesMaxChars), url,
                      signature}};
}

}  // namespace kv
