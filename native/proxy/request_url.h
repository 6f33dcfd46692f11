#pragma once
// The address a request goes out with. The HTTP stack writes the request line from a parsed
// URL, which decodes and normalises; a path is only sent when that gives back its exact bytes.

#include <QByteArray>
#include <QUrl>

namespace kv::proxy {

// origin + path, or an invalid URL when the request line would not carry `path` unchanged.
QUrl requestUrl(const QByteArray& origin, const QByteArray& path);
// Path and query as the HTTP stack writes them into the request line for `url`.
QByteArray requestTarget(const QUrl& url);

}  // namespace kv::proxy
