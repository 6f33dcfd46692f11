#pragma once
// An on/off switch: a 36 x 21 px pill, grey when off and green when on, with a 17 px white
// knob that slides across in 150 ms. A click flips it and reports the new state through
// QAbstractButton::clicked(bool); setting it from code moves the knob at once and reports
// nothing. The class names are "sw" and, while on, "on". Space or Enter flips it; screen readers
// hear a check box.

#include <QAbstractButton>

#include "common/loop.h"

namespace kv::views {

class Switch final : public QAbstractButton {
 public:
  static constexpr int kWidth = 36;
  static constexpr int kHeight = 21;
  static constexpr int kKnob = 17;
  static constexpr qint64 kSlideMs = 150;

  Switch(QWidget* parent, Loop& loop, const QString& name = {});
  ~Switch() override;

  bool isOn() const { return isChecked(); }
  void setOn(bool on);
  // Where the knob is along its way: 0 at the left (off), 1 at the right (on).
  double knobAt() const { return knob_; }
  bool sliding() const { return frame_ != 0; }

  QSize sizeHint() const override { return {kWidth, kHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void nextCheckState() override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void settle();
  void slide(qint64 now);

  Loop& loop_;
  double knob_ = 0;
  double from_ = 0;
  qint64 start_ = 0;
  TimerId frame_ = 0;
};

}  // namespace kv::views
