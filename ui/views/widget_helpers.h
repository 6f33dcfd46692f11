#pragma once
// Small widget helpers every window's views share. Class names are the dynamic property
// "class" that the style sheets select on ([class~="..."]).

#include <QFrame>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QLabel;
class QPainter;
class QPushButton;

namespace kv::views {

// Sets the class names; a widget already styled is styled again at once.
void setClass(QWidget* w, const QString& cls);
// The class names as a list.
QStringList classesOf(const QWidget* w);

// A label of plain text (never markup).
QLabel* label(QWidget* parent, const QString& text, const QString& cls = {},
              const QString& name = {});
// The same, centred and wrapped at its width.
QLabel* wrappedLabel(QWidget* parent, const QString& text, const QString& cls = {},
                     const QString& name = {});
// A push button with a pointing hand that never becomes a dialog's default. Tab reaches it (a
// click does not move the focus, so the ring shows only for the keyboard); Enter presses it
// like Space does.
QPushButton* button(QWidget* parent, const QString& text, const QString& cls,
                    const QString& name = {});

// The root of a secondary window's page: a styled widget `name` filling `window` with the
// style sheet set. Without a host window (a shell that failed to make it) one is made and kept
// in `owned`, so the page still runs unseen.
QWidget* pageRoot(QPointer<QWidget>& window, std::unique_ptr<QWidget>& owned,
                  const QString& styleSheet, const QString& name);

// A frame that reports a click (a left button released over it) anywhere outside its own
// buttons. Made pressable, it is a button to the keyboard and screen readers: Tab reaches it,
// and Enter or Space clicks it.
class Row final : public QFrame {
  Q_OBJECT

 public:
  explicit Row(QWidget* parent);

  // Tab reaches it and screen readers hear of a button named `name`.
  void setPressable(const QString& name);
  void click() { emit clicked(); }

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};

// The keyboard's place, drawn over a widget that paints itself: a 2 px ring inside `r`.
void paintFocusRing(QPainter& p, const QRectF& r, double radius);
// Enter or Return without other modifiers: presses a focused button like Space.
bool isPressKey(const QKeyEvent* e);
// In a row of exclusive choices Tab stops once, on the chosen one (on every one while none is),
// and the arrow keys move along the row.
void tabStopOnChosen(const std::vector<QAbstractButton*>& choices);

}  // namespace kv::views
