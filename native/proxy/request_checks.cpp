#include "native/proxy/request_checks.h"

namespace kv::proxy {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Characters a path segment or query may hold literally (RFC 3986 pchar without escapes).
bool plain(unsigned char c) {
  return unreserved(c) || std::string_view("!$&'()*+,;=:@").find(char(c)) != std::string_view::npos;
}

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case too: a parser would rewrite it in upper case
}

// Segments after the prefix: plain characters only (no escapes at all, so nothing decodes to
// a dot or a slash), none empty and none starting with a dot (Qt 6.4 drops ".x" segments
// while removing dot segments).
bool segmentsAccepted(std::string_view rest) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = rest.find('/', start);
    const std::string_view seg = rest.substr(start, slash - start);
    const bool last = slash == std::string_view::npos;
    // Only the final segment may be empty: a trailing slash is kept as sent.
    if ((seg.empty() && !last) || seg.starts_with('.')) return false;
    for (unsigned char c : seg)
      if (!plain(c)) return false;
    if (last) return true;
    start = slash + 1;
  }
}

// Escapes stay only where decoding would change the meaning; an escaped unreserved character
// would be decoded on the way out.
bool queryAccepted(std::string_view q) {
  for (std::size_t i = 0; i < q.size(); ++i) {
    const auto c = static_cast<unsigned char>(q[i]);
    if (c == '%') {
      if (i + 2 >= q.size()) return false;
      const int hi = hexValue(static_cast<unsigned char>(q[i + 1]));
      const int lo = hexValue(static_cast<unsigned char>(q[i + 2]));
      if (hi < 0 || lo < 0 || unreserved(static_cast<unsigned char>(hi * 16 + lo))) return false;
      i += 2;
    } else if (!plain(c) && c != '/' && c != '?') {
      return false;
    }
  }
  return true;
}

}  // namespace

bool pathAccepted(std::string_view path) {
  if (path.size() < kPathPrefix.size() || path.size() > kMaxPathBytes ||
      path.substr(0, kPathPrefix.size()) != kPathPrefix ||
      path.find("..") != std::string_view::npos) {
    return false;
  }
  const std::size_t question = path.find('?');
  const std::string_view rest = path.substr(kPathPrefix.size(), question - kPathPrefix.size());
  if (!segmentsAccepted(rest)) return false;
  return question == std::string_view::npos || queryAccepted(path.substr(question + 1));
}

bool methodAccepted(std::string_view method) { return method == "GET" || method == "POST"; }

bool bodyAccepted(std::string_view body) { return body.size() <= kMaxBodyBytes; }

bool headerValueAccepted(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

}  // namespace kv::proxy
