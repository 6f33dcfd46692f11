#include "ui/views/widget_helpers.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kv::views {

void setClass(QWidget* w, const QString& cls) {
  if (w->property("class").toString() == cls) return;
  w->setProperty("class", cls);
  if (!w->testAttribute(Qt::WA_WState_Polished)) return;  // styled when first shown
  w->style()->unpolish(w);
  w->style()->polish(w);
  w->update();
}

QStringList classesOf(const QWidget* w) {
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
  auto* b = new QPushButton(text, parent);
  setClass(b, cls);
  if (!name.isEmpty()) b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  b->setAutoDefault(false);
  return b;
}

QWidget* pageRoot(QPointer<QWidget>& window, std::unique_ptr<QWidget>& owned,
                  const QString& styleSheet, const QString& name) {
  if (!window) {
    owned = std::make_unique<QWidget>();
    window = owned.get();
  }
  window->setStyleSheet(styleSheet);
  auto* outer = new QVBoxLayout(window);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* root = new QWidget(window);
  root->setObjectName(name);
  root->setAttribute(Qt::WA_StyledBackground);
  outer->addWidget(root);
  return root;
}

Row::Row(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }

void Row::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

}  // namespace kv::views
