#pragma once
// The request proxy's input checks, on raw bytes and free of Qt so they can be fuzzed alone.

#include <cstddef>
#include <string_view>

namespace kv::proxy {

inline constexpr std::string_view kPathPrefix = "/api/desktopPet/";
inline constexpr std::size_t kMaxPathBytes = 1200;
inline constexpr std::size_t kMaxBodyBytes = 65536;

// Begins byte for byte with the prefix, holds no "..", at most 1200 bytes, and is written so
// that no URL parser can read it as another path: the part before the first "?" holds no
// percent sign, backslash, empty segment or segment starting with "."; the query holds only
// characters sent as they stand and percent escapes in upper case of characters that must stay
// escaped; no
// "#", spaces, controls or raw non-ASCII bytes anywhere.
bool pathAccepted(std::string_view path);
// Exactly "GET" or "POST".
bool methodAccepted(std::string_view method);
// At most 65,536 bytes of UTF-8.
bool bodyAccepted(std::string_view body);
// Fit to travel as a header value: no control bytes other than horizontal tab.
bool headerValueAccepted(std::string_view value);

}  // namespace kv::proxy
