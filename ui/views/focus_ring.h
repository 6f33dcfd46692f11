#pragma once
// The keyboard's ring for a part whose controls have no room for a border of their own (the
// pet's card): a see-through layer over `scope` that draws the ring just outside whichever
// control inside it has the focus, and follows it. Layouts and sizes stay as they are; clicks
// go through it.

#include <QPointer>
#include <QWidget>

namespace kv::views {

class FocusRing final : public QWidget {
 public:
  explicit FocusRing(QWidget* scope);
  // The control ringed now, or null.
  QWidget* target() const { return isHidden() ? nullptr : target_.data(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void follow(QWidget* now);
  void place();

  QPointer<QWidget> target_;
};

}  // namespace kv::views
