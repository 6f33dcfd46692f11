#pragma once
// Pointer input on the pet window: pressing and dragging the pet, throwing it or putting it on
// a window's top edge, telling a tap from a double tap and a secondary click.

#include <QObject>
#include <QPointF>
#include <QString>
#include <vector>

#include "common/loop.h"
#include "common/records.h"
#include "ui/native/desktop_coords.h"

class QMouseEvent;

namespace kv {

class PetWindow;
class PetPerch;

class PetPointer final : public QObject {
  Q_OBJECT

 public:
  static constexpr double PRESS_MARGIN = 8;    // around the box: left, right and top
  static constexpr double DRAG_THRESHOLD = 6;  // horizontal plus vertical distance
  static constexpr qint64 DOUBLE_TAP_MS = 260;

  PetPointer(PetWindow& pet, PetPerch& perch);
  ~PetPointer() override;

  // The surface's pointer handlers, in window (surface) pixels and desktop positions.
  void press(QPointF win, const DesktopPoint& screen, Qt::MouseButton button,
             Qt::KeyboardModifiers mods);
  void move(const DesktopPoint& screen);
  // The same on a single monitor of scale 1, where logical and physical pixels agree.
  void press(QPointF win, QPointF screen, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    press(win, DesktopPoint{screen, screen, 1, {}, {}}, button, mods);
  }
  void move(QPointF screen) { move(DesktopPoint{screen, screen, 1, {}, {}}); }
  // End of a press, from whichever release signal comes first; later ones do nothing.
  void finishDrag();
  void contextMenu(QPointF win);
  void tapOrDouble();

  bool tapPending() const { return tapTimer_ != 0; }
  double dxFrame() const { return dxFrame_; }
  double dyFrame() const { return dyFrame_; }

 signals:
  // A single tap of an unbound pet opens the bind window by itself; of a bound pet it is
  // told here (show or hide the notice card).
  void singleTap();
  void doubleTap();       // open the interaction menu
  void secondaryClick();  // open the interaction menu

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // Where a mouse event happened on the desktop.
  static DesktopPoint screenPos(const QMouseEvent* e);
  void lift();
  void followMonitor(const DesktopPoint& at);
  void drop(const std::vector<WindowRecord>& windows);
  void tapped();
  bool inPressArea(QPointF win) const;

  PetWindow& pet_;
  PetPerch& perch_;
  // The press in progress, in screen pixels: its grab offset and the last pointer position.
  bool dragMoved_ = false;
  double dragOffX_ = 0, dragOffY_ = 0, lastSX_ = 0, lastSY_ = 0;
  // The last pointer position in physical pixels: the hand's motion is measured there.
  double lastPX_ = 0, lastPY_ = 0;
  double dxFrame_ = 0, dyFrame_ = 0;
  TimerId tapTimer_ = 0;
};

}  // namespace kv
