#include "ui/views/focus_ring.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include "ui/views/widget_helpers.h"

namespace kv::views {

namespace {
constexpr int kOut = 3;  // how far outside the control the ring lies
}

FocusRing::FocusRing(QWidget* scope) : QWidget(scope) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

void FocusRing::follow(QWidget* now) {
  if (target_) target_->removeEventFilter(this);
  QWidget* scope = parentWidget();
  // The scope itself holds the focus when the card has just taken the keyboard: no ring yet.
  if (!now || now == scope || now == this || !scope->isAncestorOf(now)) {
    target_ = nullptr;
    hide();
    return;
  }
  target_ = now;
  now->installEventFilter(this);
  place();
}

void FocusRing::place() {
  if (!target_ || !target_->isVisibleTo(parentWidget())) return hide();
  QWidget* scope = parentWidget();
  const QRect at(target_->mapTo(scope, QPoint(0, 0)), target_->size());
  setGeometry(at.adjusted(-kOut, -kOut, kOut, kOut).intersected(scope->rect()));
  show();
  raise();
  update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* e) {
  if (watched == target_) {
    switch (e->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        place();
        break;
      default:
        break;
    }
  }
  return false;
}

void FocusRing::paintEvent(QPaintEvent*) {
  if (!target_) return;
  QPainter p(this);
  // The ring's layer is the control's sibling: both are placed in the scope.
  const QRect at(target_->mapTo(parentWidget(), QPoint(0, 0)) - pos(), target_->size());
  paintFocusRing(p, QRectF(at.adjusted(-kOut, -kOut, kOut, kOut)), 8);
}

}  // namespace kv::views
