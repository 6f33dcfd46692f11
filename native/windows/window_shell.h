#pragma once
// What window management needs from the window shell for the two transparent windows,
// looked up by label at every call. Positions and sizes are physical pixels unless a
// parameter says logical; text results are empty on success, else the shell's failure text.

#include <QString>
#include <optional>
#include <vector>

#include "native/windows/geometry.h"

namespace kv {

enum class Which { Pet, Visitor };

struct PhysSize {
  double w = 0, h = 0;
};

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  virtual bool exists(Which w) const = 0;
  virtual std::optional<bool> visible(Which w) const = 0;
  virtual std::optional<PhysPoint> outerPosition(Which w) const = 0;
  virtual std::optional<PhysSize> innerSize(Which w) const = 0;
  virtual std::optional<double> scaleFactor(Which w) const = 0;

  // Places the outer top-left at a physical pixel.
  virtual QString moveTo(Which w, PhysPoint topLeft) = 0;
  virtual QString show(Which w) = 0;
  virtual QString hide(Which w) = 0;
  // Lets the window take the keyboard focus, then gives it the focus.
  virtual QString focus(Which w) = 0;
  // Takes back what focus() allowed and, while the window still has the focus, hands it to the
  // window that had it before (someone who clicked elsewhere meanwhile keeps their choice).
  virtual QString unfocus(Which w) = 0;

  // Ignore the mouse (clicks and hover reach what lies below) or receive it. False on failure.
  virtual bool setIgnoreMouse(Which w, bool ignore) = 0;
  // Lets the window take the mouse only over these rectangles (logical, relative to the
  // window), the system itself deciding at every move. False where the system cannot: the
  // caller then follows the cursor and switches with setIgnoreMouse().
  virtual bool shapeMouse(Which w, const std::vector<HitRect>& rects) = 0;
  // Re-asserts always on top without activating the window or taking the focus.
  virtual bool keepOnTop(Which w) = 0;
  virtual bool showOnAllDesktops(Which w) = 0;
  // Some other program runs full screen in front; the pets then stay out of its way.
  virtual bool fullscreenInFront() const = 0;

  // The monitor showing the window; nullopt when the system names none.
  virtual std::optional<Monitor> monitorOf(Which w) const = 0;
  virtual std::optional<Monitor> primaryMonitor() const = 0;
  // In the system's order; nullopt when the list cannot be read.
  virtual std::optional<std::vector<Monitor>> monitors() const = 0;
};

}  // namespace kv
