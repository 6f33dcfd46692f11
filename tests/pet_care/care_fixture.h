#pragma once
// The assembled pet with the care concern driven as a user would: a right click or a double
// tap on the pet, clicks on the menu's items and the need bubble's button, and the pointer
// rubbed back and forth over the pet.

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <ostream>

#include "tests/support/parts_fixture.h"
#include "ui/interact.h"
#include "ui/pet-window/bubble_view.h"
#include "ui/views/text_line.h"
#include "ui/views/widget_helpers.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '[' << l.join(", ").toStdString() << ']';
}

namespace kv::test {

class CareFixture : public PartsFixture {
 public:
  // The pet box of the medium size in the 260 x 300 window.
  static constexpr double BOX_X = 66, BOX_Y = 184, BOX_W = 128, BOX_H = 112;

  void servePet(QJsonObject fields) {
    if (!fields.contains("name")) fields.insert("name", "团子");
    serve("pet", QJsonObject{{"appearance_version", "a1"}, {"pet", fields}});
  }
  void serveNoPet() {
    serve("pet", QJsonObject{{"appearance_version", "a1"}, {"pet", QJsonValue()}});
  }
  void unbind() { bridge.answer("token_get", QJsonValue()); }

  PetCare& care() { return parts->care; }

  // --- Input on the pet's surface.
  QPointF global(QPointF local) const { return local + QPointF(s().winX, s().winY); }
  void mouse(QEvent::Type type, QPointF local, Qt::MouseButton button) {
    const bool down = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    const Qt::MouseButtons held = down ? button : Qt::NoButton;
    QMouseEvent e(type, local, global(local), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(pet().surface(), &e);
  }
  // Over the middle of the pet.
  QPointF onPet() const { return QPointF(pet().boxX() + pet().boxW() / 2, pet().boxY() + 50); }
  void rightClick() {
    const QPointF at = onPet();
    mouse(QEvent::MouseButtonPress, at, Qt::RightButton);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at.toPoint(), global(at).toPoint());
    QCoreApplication::sendEvent(pet().surface(), &menu);
    mouse(QEvent::MouseButtonRelease, at, Qt::RightButton);
    settleCalls();
  }
  // As Qt delivers a quick double click: the second press comes as a double click.
  void doubleTap() {
    const QPointF at = onPet();
    for (int i = 0; i < 2; ++i) {
      mouse(i == 0 ? QEvent::MouseButtonPress : QEvent::MouseButtonDblClick, at, Qt::LeftButton);
      mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
      loop.advance(100);
    }
    settleCalls();
  }
  // Rubs the pointer over the pet until one stroke is complete (as the stroke rule counts).
  void stroke() {
    for (int i = 0; i < 40; ++i) {
      rubX_ = rubX_ == 110 ? 140 : 110;
      const QPointF at(rubX_, onPet().y());
      QMouseEvent e(QEvent::MouseMove, at, global(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(pet().surface(), &e);
      const bool done = strokeFeed(oracle_, global(at).x(), loop.nowMs());
      loop.advance(40);
      if (done) return;
    }
    ADD_FAILURE() << "no stroke";
  }

  // --- The menu.
  // The item on show (an earlier menu's widgets may linger hidden until deleted).
  QWidget* item(const QString& name) {
    if (!views().cardShown()) return nullptr;
    for (QWidget* w : views().cardView()->findChildren<QWidget*>("mi-" + name))
      if (w->isVisibleTo(views().cardView())) return w;
    return nullptr;
  }
  QStringList menuLabels() {
    QStringList out;
    if (!views().cardShown()) return out;
    for (QWidget* w : views().cardView()->findChildren<QWidget*>()) {
      if (!w->objectName().startsWith("mi-") || !w->isVisibleTo(views().cardView())) continue;
      QString text;
      for (QLabel* l : w->findChildren<QLabel*>())
        if (auto* t = dynamic_cast<views::TextLine*>(l)) text = t->full();
      out << text;
    }
    return out;
  }
  QString menuTip() {
    auto* tip = dynamic_cast<views::TextLine*>(views().cardView()->findChild<QLabel*>("mtip"));
    return tip && tip->isVisibleTo(views().cardView()) ? tip->full() : QString();
  }
  void pick(const QString& name) {
    QWidget* w = item(name);
    ASSERT_TRUE(w) << name.toStdString();
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &up);
    settleCalls();
  }
  void menuPick(const QString& name) {
    rightClick();
    pick(name);
  }

  // --- What shows.
  QString hintText() { return views().bubbleShown() ? bubbleText("text") : QString(); }
  QString markText() const {
    return pet().mark() && !pet().mark()->isHidden() ? pet().mark()->text() : QString();
  }
  QString markClass() const {
    return pet().mark() ? pet().mark()->property("class").toString() : QString();
  }
  QString playKey() const { return parts->pet.actor().play().key; }
  PetWindow& pet() const { return parts->pet; }
  std::vector<QJsonObject> acts() const { return requests("act"); }
  QJsonObject lastActBody() const { return acts().empty() ? QJsonObject{} : body(acts().back()); }

  // Clicks the need bubble on its button or elsewhere.
  void clickBubble(bool onButton) {
    auto* view = static_cast<BubbleView*>(views().bubbleView());
    ASSERT_TRUE(view && view->isVisible() || view && !view->isHidden());
    QPoint at(view->box()->x() + 12, view->box()->y() + 12);
    if (onButton) {
      auto* b = view->findChild<QLabel*>("hintBtn");
      ASSERT_TRUE(b && !b->isHidden());
      at = b->geometry().center() + view->box()->pos();
    }
    QMouseEvent down(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &up);
    settleCalls();
  }

 private:
  double rubX_ = 110;
  StrokeTracker oracle_ = strokeNew();
};

}  // namespace kv::test
