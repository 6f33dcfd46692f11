// The pointer from Win32. The process is per-monitor DPI aware, so GetCursorPos gives
// physical pixels.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "native/windows/pointer.h"

namespace kv {

namespace {

class Win32Pointer final : public PointerSource {
 public:
  std::optional<ScreenPoint> cursor() override {
    POINT p{};
    if (!GetCursorPos(&p)) return std::nullopt;
    return ScreenPoint{int(p.x), int(p.y)};
  }
  std::optional<bool> leftButtonDown() override {
    // The most significant bit is set while the button is down.
    return (static_cast<unsigned short>(GetAsyncKeyState(VK_LBUTTON)) & 0x8000u) != 0;
  }
};

}  // namespace

std::unique_ptr<PointerSource> makeSystemPointer() { return std::make_unique<Win32Pointer>(); }

}  // namespace kv
