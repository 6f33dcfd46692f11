#include "native/proxy/request_url.h"

namespace kv::proxy {

QByteArray requestTarget(const QUrl& url) {
  // The same formatting Qt's HTTP request applies when no HTTP proxy is in between.
  QUrl::FormattingOptions format = QUrl::RemoveFragment | QUrl::RemoveUserInfo |
                                   QUrl::FullyEncoded | QUrl::RemoveScheme | QUrl::RemoveAuthority;
  if (url.path().isEmpty()) return QByteArray("/") + url.toEncoded(format);
  return url.toEncoded(format | QUrl::NormalizePathSegments);
}

QUrl requestUrl(const QByteArray& origin, const QByteArray& path) {
  const QUrl url = QUrl::fromEncoded(origin + path, QUrl::StrictMode);
  if (!url.isValid() || url.hasFragment() || requestTarget(url) != path) return {};
  return url;
}

}  // namespace kv::proxy
