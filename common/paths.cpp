#include "common/paths.h"

#include <QDir>
#include <QStandardPaths>

#include "buildconfig.h"

namespace kv::paths {

namespace {
QString underAppId(QStandardPaths::StandardLocation where) {
  // Generic locations avoid Qt appending organisation/application names of its own.
  return QDir(QStandardPaths::writableLocation(where)).filePath(QString::fromUtf8(build::kAppId));
}
}  // namespace

QString roamingDataDir() {
#ifdef Q_OS_WIN
  return QDir(qEnvironmentVariable("APPDATA")).filePath(QString::fromUtf8(build::kAppId));
#else
  return underAppId(QStandardPaths::GenericDataLocation);
#endif
}

QString localDataDir() {
#ifdef Q_OS_WIN
  return QDir(qEnvironmentVariable("LOCALAPPDATA")).filePath(QString::fromUtf8(build::kAppId));
#else
  return underAppId(QStandardPaths::GenericDataLocation);
#endif
}

QString prefsFile() { return QDir(localDataDir()).filePath("prefs.ini"); }

}  // namespace kv::paths
