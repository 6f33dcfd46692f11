// Windows: the known folders as the environment names them.
#include <QDir>

#include "common/paths.h"

namespace kv::paths {

QString roamingDataDir() { return underBase(qEnvironmentVariable("APPDATA")); }

QString localDataDir() { return underBase(qEnvironmentVariable("LOCALAPPDATA")); }

// %TEMP% is per user.
QString runtimeDir() { return QDir::tempPath(); }

// Named pipes have their own namespace; the pipe server restricts access to the user.
QString localServerName(const QString& name) { return name; }

}  // namespace kv::paths
