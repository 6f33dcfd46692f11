#pragma once
// The global mouse as the operating system sees it, in physical screen pixels. Kept free of Qt
// so that the Windows backend builds with the plain Win32 headers alone.

#include <memory>
#include <optional>

namespace kv {

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

class PointerSource {
 public:
  virtual ~PointerSource() = default;
  // The cursor's screen position; nullopt when the system does not tell.
  virtual std::optional<ScreenPoint> cursor() = 0;
  // The physical left button; nullopt when it cannot be read, so a drag is never ended on a
  // guess.
  virtual std::optional<bool> leftButtonDown() = 0;
};

// The running system's pointer (X server on Linux, Win32 on Windows).
std::unique_ptr<PointerSource> makeSystemPointer();

}  // namespace kv
