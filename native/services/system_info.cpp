/*
 * Turns the raw platform readings into the SystemInfo record. Host names lose every trailing
 * ".local" and are cut to 20 characters. OS versions are cut to 32 characters, or become "Unknown"
 * when empty. Kernel release texts keep only their leading numbers. Each cut counts a surrogate
 * pair as one character and never splits it.
 */
#include "native/services/system_info.h"

#include "buildconfig.h"

namespace kv {

namespace {
// The first `n` characters, counting a surrogate pair as one.
QString firstChars(const QString& s, int n) {
  int units = 0;
  // Advances in UTF-16 units; a lone surrogate counts as one character.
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
  // Up to three dot-separated runs of digits from the start ("6.1.0-13-amd64" -> "6.1.0").
  const auto digit = [&](qsizetype i) { return i < release.size() && release.at(i).isDigit(); };
  qsizetype end = 0;
  for (int part = 0; part < 3; ++part) {
    qsizetype i = part == 0 ? 0 : end + 1;
    // A later part starts only at a dot right after the previous digits: "6.1-rc" stops at "6.1",
    // and "6." gives "6".
    if (part > 0 && (end >= release.size() || release.at(end) != u'.')) break;
    if (!digit(i)) break;
    while (digit(i)) ++i;
    end = i;
  }
  return release.left(end);
}

SystemInfo systemInfo() {
  return {platform::osName(), cleanOsVersion(platform::rawOsVersion()),
          QString::fromUtf8(build::kAppVersion), cleanHostName(platform::rawHostName())};
}

}  // namespace kv
