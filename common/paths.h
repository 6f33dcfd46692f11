#pragma once
#include <QString>

namespace kv::paths {
// Per-user roaming application-data folder under the application identifier
// (%APPDATA%\<id> on Windows, ~/.local/share/<id> on Linux). Not created here. These paths
// are empty when the folder cannot be resolved.
QString roamingDataDir();
// Per-user local application-data folder under the application identifier
// (%LOCALAPPDATA%\<id> on Windows, ~/.local/share/<id> on Linux).
QString localDataDir();
// The local preference store's file.
QString prefsFile();
// `base` joined with the application identifier; empty when `base` is not an absolute folder
// (an unset variable must not turn into a folder beside the working directory).
QString underBase(const QString& base);

// A per-user folder for files that live as long as a process (%TEMP% on Windows,
// $XDG_RUNTIME_DIR on Linux); empty when there is none.
QString runtimeDir();
// The name a local server `name` listens under: a socket in runtimeDir() on Linux, a pipe
// name on Windows.
QString localServerName(const QString& name);
}  // namespace kv::paths
