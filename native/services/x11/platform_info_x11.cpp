// Linux: names from uname(2) and gethostname(2).
#include <sys/utsname.h>
#include <unistd.h>

#include "native/services/system_info.h"

namespace kv::platform {

QString osName() {
  struct utsname u {};
  if (uname(&u) != 0) return QStringLiteral("linux");
  return QString::fromUtf8(u.sysname).toLower();
}

QString rawHostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  const QString name = QString::fromUtf8(buf);
  // Not valid text counts as unreadable.
  return name.contains(QChar::ReplacementCharacter) ? QString() : name;
}

QString rawOsVersion() {
  struct utsname u {};
  if (uname(&u) != 0) return {};
  return leadingVersionNumbers(QString::fromUtf8(u.release));
}

}  // namespace kv::platform
