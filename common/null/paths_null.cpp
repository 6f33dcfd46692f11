// Platforms without folders of their own: the ones Qt names for the system.
#include <QDir>
#include <QStandardPaths>

#include "common/paths.h"

namespace kv::paths {

namespace {
QString underAppId(QStandardPaths::StandardLocation where) {
  // Generic locations avoid Qt appending organisation/application names of its own.
  return underBase(QStandardPaths::writableLocation(where));
}
}  // namespace

// Without a roaming profile the per-user data folder serves both.
QString roamingDataDir() { return underAppId(QStandardPaths::GenericDataLocation); }

QString localDataDir() { return underAppId(QStandardPaths::GenericDataLocation); }

QString runtimeDir() { return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); }

// A full path keeps the server beside the lock; without a runtime folder Qt picks its own place.
QString localServerName(const QString& name) {
  const QString dir = runtimeDir();
  return dir.isEmpty() ? name : QDir(dir).filePath(name);
}

}  // namespace kv::paths
