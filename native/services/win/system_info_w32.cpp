/*
 * Reads the Windows host name and kernel version with plain Win32 calls and returns nullopt on any
 * failure instead of a partial value. The host name comes from the two-call size protocol of
 * GetComputerNameExW and is kept only as well-formed UTF-16. The version comes from RtlGetVersion,
 * looked up in ntdll at run time, and joinVersion turns it into "major.minor.build".
 */
#include "native/services/win/system_info_w32.h"

#include <windows.h>

#include <vector>

namespace kv::w32 {

bool isValidUtf16(const std::wstring& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const wchar_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate must be followed by a low one: 0xD83D 0xDE00 passes, while 0xD83D at the
      // end fails.
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

std::string joinVersion(unsigned long major, unsigned long minor, unsigned long build) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}

std::optional<std::wstring> physicalDnsHostName() {
  DWORD size = 0;
  // The first call only reports the size needed, including the terminating zero.
  GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
  // Only ERROR_MORE_DATA with a non-zero size means a name exists; anything else counts as
  // unreadable.
  if (size == 0 || GetLastError() != ERROR_MORE_DATA) return std::nullopt;
  // On success len is set to the characters copied, without the terminating zero.
  std::vector<wchar_t> buf(size + 1, L'\0');
  DWORD len = size;
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf.data(), &len)) return std::nullopt;
  std::wstring name(buf.data(), len);
  if (!isValidUtf16(name)) return std::nullopt;
  return name;
}

std::optional<std::string> kernelVersion() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return std::nullopt;
  auto fn = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (!fn) return std::nullopt;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // Any status other than zero yields nullopt instead of zeroed version numbers.
  if (fn(&info) != 0) return std::nullopt;  // STATUS_SUCCESS is 0
  return joinVersion(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
}

}  // namespace kv::w32
