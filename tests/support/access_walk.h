#pragma once
// The keyboard's way through a window, as a user without a pointer and a screen reader meet
// it: Tab pressed from the start until the focus comes round again, each stop read through
// QAccessible. For table tests of a window's controls.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <vector>

namespace kv::test {

struct AccessStop {
  QString id;  // the object name, else the parent's and the accessible name ("size/中")
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  bool checked = false;
  QWidget* widget = nullptr;
};

inline AccessStop accessStop(QWidget* w) {
  AccessStop s;
  s.widget = w;
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  if (a) {
    s.role = a->role();
    s.name = a->text(QAccessible::Name);
    s.checked = a->state().checked;
  }
  s.id = w->objectName();
  if (s.id.isEmpty() && w->parentWidget())
    s.id = w->parentWidget()->objectName() + QLatin1Char('/') + s.name;
  return s;
}

// Makes `window` the active window and presses Tab from no focus on until the first stop comes
// round again (at most `limit` presses).
inline std::vector<AccessStop> tabWalk(QWidget* window, int limit = 80) {
  window->show();
  QApplication::setActiveWindow(window);
  if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
  QTest::keyClick(window, Qt::Key_Tab);
  std::vector<AccessStop> out;
  QWidget* first = QApplication::focusWidget();
  if (!first) return out;
  for (QWidget* f = first; f && out.size() < size_t(limit);) {
    out.push_back(accessStop(f));
    QTest::keyClick(f, Qt::Key_Tab);
    f = QApplication::focusWidget();
    if (f == first) break;
  }
  return out;
}

inline QStringList idsOf(const std::vector<AccessStop>& stops) {
  QStringList out;
  for (const AccessStop& s : stops) out << s.id;
  return out;
}

// Every button of `root` that shows and takes clicks.
inline std::vector<QWidget*> shownButtons(QWidget* root) {
  std::vector<QWidget*> out;
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
    if (b->isVisibleTo(root) && b->isEnabled()) out.push_back(b);
  return out;
}

}  // namespace kv::test
