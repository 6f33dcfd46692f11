// The look of visits and trips in the pet window: the rows of visitors and friends, and the
// chip of a friend who does not receive visits.
#include "ui/style/style.h"

namespace kv::style {

QString visitsStyleSheet() {
  return QStringLiteral(
      // Only their buttons act: no hover.
      "QFrame[class~=\"visit\"] { background: transparent; }\n"
      "QLabel[class~=\"chip\"][class~=\"off\"] { background: #ecebee; color: #a29ea8;"
      " border-radius: 10px; padding: 2px 8px; font-size: 11px; }\n");
}

}  // namespace kv::style
