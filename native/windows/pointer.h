#pragma once
// The global mouse as the operating system sees it, in physical screen pixels. Kept free of Qt
// so that the Windows backend builds with the plain Win32 headers alone.

#include <functional>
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

  // Sources that are told of every move can spare the asking while the mouse is still.
  // True when the cursor is surely where cursor() last said: no move was reported since.
  virtual bool settled() { return false; }
  // Calls fn once, at the next reported move (or when a move is noticed some other way);
  // false when this source cannot tell, or a move is already waiting to be read.
  virtual bool watchMotion(std::function<void()> fn) {
    (void)fn;
    return false;
  }
  virtual void unwatchMotion() {}
  // Looks through what already reached the program for a move, without a system call:
  // reports may have been read along with an answer to something else.
  virtual void checkQueued() {}
  // The next cursor() asks the system rather than trust the reports: a pointer can be moved
  // without one (a warp).
  virtual void recheckNext() {}
};

// The running system's pointer (X server on Linux, Win32 on Windows).
std::unique_ptr<PointerSource> makeSystemPointer();

}  // namespace kv
