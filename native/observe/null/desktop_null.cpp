// Platforms without an observation backend: nothing is seen, every answer its fallback.
#include "native/observe/desktop_observer.h"

namespace kv {

std::unique_ptr<DesktopObserver> makeDesktopObserver() {
  return std::make_unique<NullDesktopObserver>();
}

}  // namespace kv
