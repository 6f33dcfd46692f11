/*
 * Joins per-user folders with the application identifier and locates the preference file.
 */
#include "common/paths.h"

#include <QDir>

#include "buildconfig.h"

namespace kv::paths {

QString underBase(const QString& base) {
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) return {};
  return QDir(base).filePath(QString::fromUtf8(build::kAppId));
}

QString prefsFile() {
  const QString dir = localDataDir();
  // Empty when no data folder resolves, never a bare relative prefs.ini.
  return dir.isEmpty() ? QString() : QDir(dir).filePath("prefs.ini");
}

}  // namespace kv::paths
