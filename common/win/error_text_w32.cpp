/*
 * Turns a Win32 error code into the system's message text; FormatMessageW allocates the buffer and
 * LocalFree returns it.
 */
#include "common/win/error_text_w32.h"

#include <windows.h>

namespace kv::w32 {

std::wstring errorText(long code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  // System texts end with a line break, trimmed here; a code the system has no text for leaves the
  // text empty and gets the numbered fallback.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) text = L"Windows error " + std::to_wstring(code);
  return text;
}

}  // namespace kv::w32
