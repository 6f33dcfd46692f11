#pragma once
// The drawing surface of the pet window: covers the whole window and paints the frame the
// controller last rendered.

#include <QWidget>

namespace kv {

class PetWindow;

class PetSurface final : public QWidget {
 public:
  PetSurface(PetWindow& controller, QWidget* window);

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  PetWindow& controller_;
};

}  // namespace kv
