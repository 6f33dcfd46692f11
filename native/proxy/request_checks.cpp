#include "native/proxy/request_checks.h"

namespace kv::proxy {

bool pathAccepted(std::string_view path) {
  // The prefix pins the request to the service's own API: nothing before it can change the
  // host, and no ".." (query included) can climb out of it.
  return path.size() >= kPathPrefix.size() && path.size() <= kMaxPathBytes &&
         path.substr(0, kPathPrefix.size()) == kPathPrefix &&
         path.find("..") == std::string_view::npos;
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
