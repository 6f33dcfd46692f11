// Platforms without a reader of their own: what Qt reports about the system.
#include <QSysInfo>

#include "native/services/system_info.h"

namespace kv::platform {

QString osName() {
  const QString kernel = QSysInfo::kernelType();
  return kernel.isEmpty() ? QStringLiteral("unknown") : kernel;
}

QString rawHostName() { return QSysInfo::machineHostName(); }

QString rawOsVersion() { return leadingVersionNumbers(QSysInfo::kernelVersion()); }

}  // namespace kv::platform
