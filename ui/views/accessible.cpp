#include "ui/views/accessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QWidget>

#include "ui/views/widget_helpers.h"

namespace kv::views {

namespace {

const char* const kRole = "kvAccessibleRole";

class RoledWidget final : public QAccessibleWidget {
 public:
  RoledWidget(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      if (const auto* b = qobject_cast<const QAbstractButton*>(widget())) return b->text();
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (const auto* b = qobject_cast<const QAbstractButton*>(widget()); b && b->isCheckable()) {
      s.checkable = true;
      s.checked = b->isChecked();
      // A navigation tab is "selected" while its pane shows.
      if (role() == QAccessible::PageTab) {
        s.selectable = true;
        s.selected = b->isChecked();
      }
    }
    return s;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (pressable()) names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& name) override {
    if (name == pressAction() && widget()->isEnabled()) {
      if (auto* b = qobject_cast<QAbstractButton*>(widget())) return b->click();
      if (auto* r = qobject_cast<Row*>(widget())) return r->click();
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  bool pressable() const {
    return qobject_cast<const QAbstractButton*>(widget()) || qobject_cast<const Row*>(widget());
  }
};

QAccessibleInterface* roled(const QString&, QObject* o) {
  if (!o || !o->isWidgetType()) return nullptr;
  const QVariant role = o->property(kRole);
  if (!role.isValid()) return nullptr;
  return new RoledWidget(static_cast<QWidget*>(o), QAccessible::Role(role.toInt()));
}

}  // namespace

void setAccessibleRole(QWidget* w, QAccessible::Role role) {
  // Factories installed later are asked first, so this one comes before Qt's own.
  static const bool installed = [] {
    QAccessible::installFactory(&roled);
    return true;
  }();
  (void)installed;
  w->setProperty(kRole, int(role));
  // Setting a text or a name already made and kept Qt's own interface for the widget: it goes,
  // and the next question gets this one.
  if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(w);
      known && known->role() != role)
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

}  // namespace kv::views
