#pragma once
#include <QString>

namespace kv::paths {
// Per-user roaming application-data folder under the application identifier
// (%APPDATA%\<id> on Windows, ~/.local/share/<id> on Linux). Not created here.
QString roamingDataDir();
// Per-user local application-data folder under the application identifier
// (%LOCALAPPDATA%\<id> on Windows, ~/.local/share/<id> on Linux).
QString localDataDir();
// The local preference store's file.
QString prefsFile();
}  // namespace kv::paths
