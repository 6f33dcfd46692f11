#pragma once
// The pointer as far as Qt itself knows it: for platform plugins whose window system cannot be
// asked directly (offscreen, Wayland) and platforms without a backend of their own. The button
// is only known over the program's own windows.

#include "native/windows/pointer.h"

namespace kv {

class QtPointer final : public PointerSource {
 public:
  std::optional<ScreenPoint> cursor() override;
  std::optional<bool> leftButtonDown() override;
};

}  // namespace kv
