/*
 * Shared helpers for building and styling widgets. Class names go through setClass, which polishes
 * already-styled widgets again so that style-sheet rules on the "class" property apply at once;
 * label, wrappedLabel and button build on it. isPressKey is the one test for Enter, used by
 * PushButton, Row and, outside this file, the switch. pageRoot makes the root widget of a
 * secondary page, creating a window when none is given, and Row is a frame that emits clicked on a
 * left-button release and, once made pressable, on Enter or Space.
 */
#include "ui/views/widget_helpers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/views/accessible.h"

namespace kv::views {

namespace {

// Enter presses it too: outside a dialog a push button answers only Space.
class PushButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (isPressKey(e)) {
      click();
      return;
    }
    QPushButton::keyPressEvent(e);
  }
};

}  // namespace

// The keypad's Enter carries the keypad modifier.
bool isPressKey(const QKeyEvent* e) {
  // Auto-repeat is left out so holding Enter presses once; the keypad modifier is masked off so
  // keypad Enter counts, while Shift+Enter or Ctrl+Enter does not.
  return !e->isAutoRepeat() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
         (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void tabStopOnChosen(const std::vector<QAbstractButton*>& choices) {
  bool any = false;
  // Whether any choice is checked decides between the two cases below.
  for (const QAbstractButton* b : choices) any = any || b->isChecked();
  for (QAbstractButton* b : choices)
    b->setFocusPolicy(!any || b->isChecked() ? Qt::TabFocus : Qt::NoFocus);
}

void paintFocusRing(QPainter& p, const QRectF& r, double radius) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x3f, 0x7f, 0xd0), 2));
  p.setBrush(Qt::NoBrush);
  // Inset by 1 px so that the 2 px pen stays wholly inside r.
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
  p.restore();
}

void setClass(QWidget* w, const QString& cls) {
  // The same names return early, so a widget is not polished again for nothing.
  if (w->property("class").toString() == cls) return;
  w->setProperty("class", cls);
  // An unpolished widget reads the new property when it is first polished, so nothing more is
  // needed here.
  if (!w->testAttribute(Qt::WA_WState_Polished)) return;  // styled when first shown
  w->style()->unpolish(w);
  w->style()->polish(w);
  w->update();
}

QStringList classesOf(const QWidget* w) {
  // "sw on" gives ["sw", "on"]; a widget without the property gives an empty list.
  return w->property("class").toString().split(u' ', Qt::SkipEmptyParts);
}

QLabel* label(QWidget* parent, const QString& text, const QString& cls, const QString& name) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  if (!cls.isEmpty()) setClass(l, cls);
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

QLabel* wrappedLabel(QWidget* parent, const QString& text, const QString& cls,
                     const QString& name) {
  QLabel* l = label(parent, text, cls, name);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  return l;
}

QPushButton* button(QWidget* parent, const QString& text, const QString& cls, const QString& name) {
  auto* b = new PushButton(text, parent);
  setClass(b, cls);
  if (!name.isEmpty()) b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  // Without this, a button in a dialog could become the default and take Enter meant for another
  // control.
  b->setAutoDefault(false);
  // The keyboard's ring shows where Tab put it, never after a click.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

QWidget* pageRoot(QPointer<QWidget>& window, std::unique_ptr<QWidget>& owned,
                  const QString& styleSheet, const QString& name) {
  // No host window: a new one is made, owned through `owned` and pointed to by `window` from then
  // on.
  if (!window) {
    owned = std::make_unique<QWidget>();
    window = owned.get();
  }
  window->setStyleSheet(styleSheet);
  // A margin-free outer layout lets the root fill the whole window.
  auto* outer = new QVBoxLayout(window);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* root = new QWidget(window);
  root->setObjectName(name);
  // A plain QWidget paints a style-sheet background only with this attribute.
  root->setAttribute(Qt::WA_StyledBackground);
  outer->addWidget(root);
  return root;
}

Row::Row(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }

void Row::setPressable(const QString& name) {
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(name);
  setAccessibleRole(this, QAccessible::Button);
}

void Row::mouseReleaseEvent(QMouseEvent* e) {
  // The release must be inside the frame, so pressing and dragging off cancels the click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

void Row::keyPressEvent(QKeyEvent* e) {
  const bool space =
      e->key() == Qt::Key_Space && !e->isAutoRepeat() && e->modifiers() == Qt::NoModifier;
  // A Row not made pressable keeps the default NoFocus and passes keys on, so Enter and Space do
  // nothing to it.
  if (focusPolicy() != Qt::NoFocus && (isPressKey(e) || space)) {
    emit clicked();
    return;
  }
  QFrame::keyPressEvent(e);
}

}  // namespace kv::views
