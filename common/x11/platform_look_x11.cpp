#include "common/platform_look.h"

namespace kv::platform {

QString emojiFamily() { return QStringLiteral("Noto Color Emoji"); }

// The pet repaints a small window a few times a second; through X shared memory Qt waits for
// the server to finish reading the previous picture before each repaint, a round trip that
// costs more than sending the few kilobytes itself.
void prepareQtEnvironment() {
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

}  // namespace kv::platform
