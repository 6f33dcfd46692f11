#pragma once
// Start at login on Windows, plain Win32 and the standard library (no Qt), so it can be
// cross-built and tested on its own: the current user's Run value with the program's quoted
// path, and the Startup Apps approval entry that the system's startup settings switch.

#include <string>
#include <vector>

#include "common/win/error_text_w32.h"

namespace kv::w32 {

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

struct AutostartResult {
  bool enabled = false;
  std::wstring error;  // the system's text; empty on success
};

// Registered (a text value under Run) and not switched off in the approval entry.
AutostartResult autostartRead(const std::wstring& name);
// true: writes the Run value and an enabled approval entry; false: removes both.
// Empty on success, else the system's text.
std::wstring autostartWrite(const std::wstring& name, const std::wstring& program, bool enabled);

// The Run value's data: the path in double quotes, no arguments.
std::wstring runCommand(const std::wstring& program);
// An approval entry switches a start off when the low bit of its first byte is set (the
// system writes 3 for off, 2 for on, followed by the time of the change); a missing or
// empty entry leaves it on.
bool approvalEnabled(const std::vector<unsigned char>& data);
// The approval entry this program writes for "on".
std::vector<unsigned char> approvalOn();

}  // namespace kv::w32
