/*
 * Fixed emoji font name; no Qt settings need preparing here.
 */
#include "common/platform_look.h"

namespace kv::platform {

QString emojiFamily() { return QStringLiteral("Noto Color Emoji"); }

void prepareQtEnvironment() {}

}  // namespace kv::platform
