#pragma once
// Version texts as the updater and the service write them ("1.0.9").

#include <QString>
#include <QStringView>

namespace kv {

// -1, 0 or 1 as a is lower than, equal to or higher than b. Only the first three dot-separated
// parts count; each is the number its leading digits form (0 when there are none, so "" and
// "x" are 0), a missing part is 0. Digit runs of any length compare exactly.
int compareVersion(QStringView a, QStringView b);

// True for exactly three dot-separated groups of ASCII digits, nothing before or after
// ("1.0.10"); "v2", "1.0" and "1.0.9.1" are not release versions.
bool isReleaseVersion(QStringView v);

// True only when the minimum is exactly three dot-separated groups of ASCII digits, nothing
// before or after, and the running version compares lower. Anything else never forces.
bool mustUpdate(QStringView running, QStringView minimum);

}  // namespace kv
