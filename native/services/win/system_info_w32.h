#pragma once
// Windows machine description, plain Win32 and the standard library (no Qt), so it can be
// cross-built and tested on its own.

#include <optional>
#include <string>

namespace kv::w32 {

// The physical DNS host name (not the NetBIOS name); nullopt when it cannot be read or is not
// valid UTF-16.
std::optional<std::wstring> physicalDnsHostName();

// "major.minor.build" as the kernel reports it (RtlGetVersion, which unlike GetVersionEx is
// not shimmed by the application manifest); nullopt when it cannot be determined.
std::optional<std::string> kernelVersion();

// Well-formed UTF-16: every surrogate is part of a pair.
bool isValidUtf16(const std::wstring& s);

std::string joinVersion(unsigned long major, unsigned long minor, unsigned long build);

}  // namespace kv::w32
