#include "native/services/system_info.h"

#include <QRegularExpression>

#include "buildconfig.h"

namespace kv {

namespace {
// The first `n` characters, counting a surrogate pair as one.
QString firstChars(const QString& s, int n) {
  int units = 0;
  for (int chars = 0; units < s.size() && chars < n; ++chars) {
    units +=
        (s.at(units).isHighSurrogate() && units + 1 < s.size() && s.at(units + 1).isLowSurrogate())
            ? 2
            : 1;
  }
  return s.left(units);
}
}  // namespace

QString cleanHostName(const QString& raw) {
  QString name = raw;
  while (name.endsWith(QStringLiteral(".local"))) name.chop(6);
  return firstChars(name, 20);
}

QString cleanOsVersion(const QString& raw) {
  return raw.isEmpty() ? QStringLiteral("Unknown") : firstChars(raw, 32);
}

QString leadingVersionNumbers(const QString& release) {
  static const QRegularExpression re(QStringLiteral("^\\d+(\\.\\d+){0,2}"));
  return re.match(release).captured(0);
}

SystemInfo systemInfo() {
  return {platform::osName(), cleanOsVersion(platform::rawOsVersion()),
          QString::fromUtf8(build::kAppVersion), cleanHostName(platform::rawHostName())};
}

}  // namespace kv
