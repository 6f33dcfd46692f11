#pragma once
// What each desktop draws colour emoji with, and the Qt settings that must be in place before
// the application object exists.

#include <QString>

namespace kv::platform {

// The colour emoji font the system ships.
QString emojiFamily();

void prepareQtEnvironment();

}  // namespace kv::platform
