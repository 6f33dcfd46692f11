#pragma once
// The system's own text for a Win32 error code, plain Win32 (no Qt).

#include <string>

namespace kv::w32 {

std::wstring errorText(long code);

}  // namespace kv::w32
