/*
 * Stands in for WindowShell and PointerSource with public fields that tests set and read. Each
 * query returns the field of the FakeWindow chosen by Which, and each move, show or hide writes
 * that field back. The mouse and stacking calls bump counters, so a test can tell how often a
 * window was switched, shaped or raised. By default a window is visible at (1000, 500), 260 x 300,
 * scale 1, and takes the mouse. Monitors, fullscreen and canShape change only when a test assigns
 * them.
 */
#pragma once
// An in-memory window shell and pointer for driving the poller without a display.

#include "native/windows/pointer.h"
#include "native/windows/window_shell.h"

namespace kv::test {

struct FakeWindow {
  bool exists = true;
  std::optional<bool> visible = true;
  std::optional<PhysPoint> pos = PhysPoint{1000, 500};
  std::optional<PhysSize> size = PhysSize{260, 300};
  std::optional<double> scale = 1.0;
  bool ignoring = false;
  std::optional<std::vector<HitRect>> shape;  // set by shapeMouse, cleared by setIgnoreMouse
  int shapings = 0;
  // When true, setIgnoreMouse still counts the attempt in switches but returns false and leaves
  // ignoring and shape as they were.
  bool failSwitch = false;
  int switches = 0;
  int raises = 0;
};

class FakeShell final : public WindowShell {
 public:
  FakeWindow pet, visitor;
  bool fullscreen = false;
  bool canShape = false;
  std::optional<Monitor> petMonitor, primary;
  std::optional<std::vector<Monitor>> monitorList;

  // Any Which other than Pet selects the visitor, so both overloads only ever reach these two
  // windows.
  FakeWindow& w(Which which) { return which == Which::Pet ? pet : visitor; }
  const FakeWindow& w(Which which) const { return which == Which::Pet ? pet : visitor; }

  bool exists(Which x) const override { return w(x).exists; }
  std::optional<bool> visible(Which x) const override { return w(x).visible; }
  std::optional<PhysPoint> outerPosition(Which x) const override { return w(x).pos; }
  std::optional<PhysSize> innerSize(Which x) const override { return w(x).size; }
  std::optional<double> scaleFactor(Which x) const override { return w(x).scale; }
  QString moveTo(Which x, PhysPoint p) override { return w(x).pos = p, QString(); }
  QString show(Which x) override { return w(x).visible = true, QString(); }
  QString hide(Which x) override { return w(x).visible = false, QString(); }
  QString focus(Which) override { return {}; }
  QString unfocus(Which) override { return {}; }
  bool setIgnoreMouse(Which x, bool ignore) override {
    FakeWindow& f = w(x);
    ++f.switches;
    if (f.failSwitch) return false;
    f.ignoring = ignore;
    f.shape.reset();
    return true;
  }
  bool shapeMouse(Which x, const std::vector<HitRect>& rects) override {
    // Without canShape the call is refused before shapings is counted, so a count of zero can mean
    // refused or never called.
    if (!canShape) return false;
    FakeWindow& f = w(x);
    ++f.shapings;
    f.shape = rects;
    return true;
  }
  bool keepOnTop(Which x) override { return ++w(x).raises, true; }
  bool showOnAllDesktops(Which) override { return true; }
  bool fullscreenInFront() const override { return fullscreen; }
  std::optional<Monitor> monitorOf(Which x) const override {
    // Only the pet has a monitor here; the visitor always answers nullopt.
    return x == Which::Pet ? petMonitor : std::nullopt;
  }
  std::optional<Monitor> primaryMonitor() const override { return primary; }
  std::optional<std::vector<Monitor>> monitors() const override { return monitorList; }
};

class FakePointer final : public PointerSource {
 public:
  std::optional<ScreenPoint> at = ScreenPoint{0, 0};
  std::optional<bool> down = false;
  int cursorReads = 0;

  // Every read is counted, also when at is empty.
  std::optional<ScreenPoint> cursor() override { return ++cursorReads, at; }
  std::optional<bool> leftButtonDown() override { return down; }
};

}  // namespace kv::test
