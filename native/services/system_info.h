#pragma once
// A description of this machine for the service: OS, its version, our version, host name.

#include <QString>

#include "common/records.h"

namespace kv {

// What each platform reads for system_info (native/services/<platform>/).
namespace platform {
QString osName();        // "windows" on Windows, the platform's own name elsewhere
QString rawHostName();   // the DNS host name; empty when it cannot be read
QString rawOsVersion();  // "major.minor.build" as the kernel reports it; empty when unknown
}  // namespace platform

// Every trailing ".local" removed, then at most 20 characters (not UTF-16 units).
QString cleanHostName(const QString& raw);
// At most 32 characters; "Unknown" when empty.
QString cleanOsVersion(const QString& raw);
// The leading "a.b.c" numbers of a kernel release text such as "6.1.0-18-amd64".
QString leadingVersionNumbers(const QString& release);

SystemInfo systemInfo();

}  // namespace kv
