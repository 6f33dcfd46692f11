// Linux: the XDG folders.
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

QString roamingDataDir() { return underAppId(QStandardPaths::GenericDataLocation); }

QString localDataDir() { return underAppId(QStandardPaths::GenericDataLocation); }

// Qt checks that the folder belongs to the user and is private (creating one when
// XDG_RUNTIME_DIR is unset), so no other user can plant a lock or a socket there.
QString runtimeDir() { return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); }

QString localServerName(const QString& name) {
  const QString dir = runtimeDir();
  return dir.isEmpty() ? name : QDir(dir).filePath(name);
}

}  // namespace kv::paths
