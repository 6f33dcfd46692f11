// Pet and visitor window management: filled in by the window-management work.
#include "native/host/context.h"

namespace kv {
void registerWindowCommands(NativeContext&) {}
void setupTransparentWindows(NativeContext&) {}
void startWindowPollers(NativeContext&) {}
}  // namespace kv
