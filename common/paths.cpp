#include "common/paths.h"

#include <QDir>
#include <QStandardPaths>

#include "buildconfig.h"

namespace kv::paths {

namespace {
QString underAppId(QStandardPaths::StandardLocation where) {
  // Generic locations avoid Qt appending organisation/application names of its own.
  return underBase(QStandardPaths::writableLocation(where));
}
}  // namespace

QString underBase(const QString& base) {
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) return {};
  return QDir(base).filePath(QString::fromUtf8(build::kAppId));
}

QString roamingDataDir() {
#ifdef Q_OS_WIN
  return underBase(qEnvironmentVariable("APPDATA"));
#else
  return underAppId(QStandardPaths::GenericDataLocation);
#endif
}

QString localDataDir() {
#ifdef Q_OS_WIN
  return underBase(qEnvironmentVariable("LOCALAPPDATA"));
#else
  return underAppId(QStandardPaths::GenericDataLocation);
#endif
}

QString prefsFile() {
  const QString dir = localDataDir();
  return dir.isEmpty() ? QString() : QDir(dir).filePath("prefs.ini");
}

}  // namespace kv::paths
