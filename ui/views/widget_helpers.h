#pragma once
// Small widget helpers every window's views share. Class names are the dynamic property
// "class" that the style sheets select on ([class~="..."]).

#include <QFrame>
#include <QPointer>
#include <QString>
#include <memory>

class QLabel;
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
// A push button with a pointing hand that never becomes a dialog's default.
QPushButton* button(QWidget* parent, const QString& text, const QString& cls,
                    const QString& name = {});

// The root of a secondary window's page: a styled widget `name` filling `window` with the
// style sheet set. Without a host window (a shell that failed to make it) one is made and kept
// in `owned`, so the page still runs unseen.
QWidget* pageRoot(QPointer<QWidget>& window, std::unique_ptr<QWidget>& owned,
                  const QString& styleSheet, const QString& name);

// A frame that reports a click (a left button released over it) anywhere outside its own
// buttons.
class Row final : public QFrame {
  Q_OBJECT

 public:
  explicit Row(QWidget* parent);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

}  // namespace kv::views
