#pragma once
// The bubble's widget: a box with an icon square, a bold title, a grey sub-line or a text, a
// round button part and a count badge, over a pointed tail. Contents give it a look; the
// views place it.

#include <QRectF>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;

namespace kv {

namespace views {
class TextLine;
}

// The parts a content fills; an empty part is hidden, a count below 2 shows no badge.
struct BubbleLook {
  QString cls;  // "bubble" plus "high", "mini" and the like
  QString iconCls, icon, title, sub, text, button;
  qint64 count = 0;
  qint64 badgeFrom = 2;    // the least count that shows the badge
  int minW = 0, maxW = 0;  // the box's width range; 0: the bubble's own
};

class BubbleView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double MIN_W = 170, MAX_W = 220;

  explicit BubbleView(QWidget* window);

  void setLook(const BubbleLook& look);
  QString cls() const;
  bool small() const;
  QFrame* box() const { return box_; }
  // The box's top inside the view, and how far the badge reaches above the box while seen.
  int boxY() const;
  int badgeReach() const;
  int boxHeight() const;
  // Box, tail and badge as shown, in the parent's coordinates.
  QRectF shownRect() const;
  // The tail stands `dx` px right of the box's middle (left when negative), as far as the
  // box's straight bottom edge reaches: the bubble shifted aside still points at the pet.
  void setTailShift(int dx);
  // The last click fell on the button part.
  bool clickOnButton() const { return clickOnButton_; }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void layoutParts();

  QFrame* box_ = nullptr;
  QLabel* icon_ = nullptr;
  views::TextLine* title_ = nullptr;
  views::TextLine* sub_ = nullptr;
  views::TextLine* text_ = nullptr;
  QLabel* button_ = nullptr;
  QLabel* badge_ = nullptr;
  QWidget* tail_ = nullptr;
  int minW_ = 0, maxW_ = 0;
  int tailShift_ = 0;
  bool clickOnButton_ = false;
};

}  // namespace kv
