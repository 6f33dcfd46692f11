// Windows: the Qt side of system_info over the plain Win32 functions.
#include "native/services/system_info.h"
#include "native/services/win/system_info_w32.h"

namespace kv::platform {

QString osName() { return QStringLiteral("windows"); }

QString rawHostName() {
  const auto name = w32::physicalDnsHostName();
  return name ? QString::fromStdWString(*name) : QString();
}

QString rawOsVersion() {
  const auto v = w32::kernelVersion();
  return v ? QString::fromStdString(*v) : QString();
}

}  // namespace kv::platform
