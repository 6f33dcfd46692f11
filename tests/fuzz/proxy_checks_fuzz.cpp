// libFuzzer target for the request proxy's path, method, body and header-value checks.
// Each check is compared with a plainly written reference, so the fuzzer finds wrong
// answers as well as crashes. The first byte picks the check; the rest is the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "native/proxy/request_checks.h"

using namespace kv::proxy;

namespace {

bool refPath(const std::string& p) {
  if (p.size() < 16 || p.size() > 1200) return false;
  if (std::memcmp(p.data(), "/api/desktopPet/", 16) != 0) return false;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    if (p[i] == '.' && p[i + 1] == '.') return false;
  }
  return true;
}

bool refHeader(const std::string& v) {
  for (char c : v) {
    const auto u = static_cast<unsigned char>(c);
    if (u == 127 || (u < 32 && u != 9)) return false;
  }
  return true;
}

void check(bool got, bool want) {
  if (got != want) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (selector % 4) {
    case 0:
      check(pathAccepted(rest), refPath(rest));
      break;
    case 1: {
      // Inputs are short; put the prefix in front so the length and ".." rules get exercised,
      // and stretch some inputs around the 1200-byte limit.
      std::string p = std::string(kPathPrefix) + rest;
      if (selector & 0x10) p.resize(1190 + (selector >> 5) % 16, rest.empty() ? 'x' : rest.back());
      check(pathAccepted(p), refPath(p));
      break;
    }
    case 2: {
      check(methodAccepted(rest), rest == "GET" || rest == "POST");
      // Bodies around the 65,536-byte limit.
      static const std::string big(65536 + 8, 'b');
      const size_t n = 65536 - 8 + (rest.size() % 16);
      check(bodyAccepted(std::string_view(big).substr(0, n)), n <= 65536);
      check(bodyAccepted(rest), true);
      break;
    }
    default:
      check(headerValueAccepted(rest), refHeader(rest));
      break;
  }
  return 0;
}
