#pragma once
// The window shell over Qt widgets: windows come from the registry at every call.

#include <qwindowdefs.h>

#include "native/host/context.h"
#include "native/windows/window_shell.h"

class QScreen;

namespace kv {

class QtWindowShell final : public WindowShell {
 public:
  explicit QtWindowShell(const WindowRegistry& windows) : windows_(windows) {}

  bool exists(Which w) const override;
  std::optional<bool> visible(Which w) const override;
  std::optional<PhysPoint> outerPosition(Which w) const override;
  std::optional<PhysSize> innerSize(Which w) const override;
  std::optional<double> scaleFactor(Which w) const override;
  QString moveTo(Which w, PhysPoint topLeft) override;
  QString show(Which w) override;
  QString hide(Which w) override;
  QString focus(Which w) override;
  QString unfocus(Which w) override;
  bool setIgnoreMouse(Which w, bool ignore) override;
  bool shapeMouse(Which w, const std::vector<HitRect>& rects) override;
  bool keepOnTop(Which w) override;
  bool showOnAllDesktops(Which w) override;
  bool fullscreenInFront() const override;
  std::optional<Monitor> monitorOf(Which w) const override;
  std::optional<Monitor> primaryMonitor() const override;
  std::optional<std::vector<Monitor>> monitors() const override;

  static Monitor monitorFrom(const QScreen* s);

 private:
  QWidget* window(Which w) const;
  // Sends a window's input region only when it differs from the one it has.
  bool applyShape(Which w, QWidget* win, const std::optional<std::vector<PixelRect>>& pixels);

  struct Shape {
    WId id = 0;
    std::optional<std::vector<PixelRect>> pixels;  // nullopt: the whole window
  };
  const WindowRegistry& windows_;
  std::optional<Shape> shapes_[2];  // pet, visitor
  // Who had the keyboard before focus(), and whether the window refused the focus then.
  struct Lent {
    quintptr before = 0;
    bool refused = false;
  };
  std::optional<Lent> lent_[2];
};

}  // namespace kv
