#include "common/platform_look.h"

namespace kv::platform {

QString emojiFamily() { return QStringLiteral("Segoe UI Emoji"); }

// Qt's GDI font engine draws emoji in one colour; DirectWrite draws them in theirs.
void prepareQtEnvironment() {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "windows:fontengine=directwrite");
}

}  // namespace kv::platform
