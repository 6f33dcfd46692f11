#pragma once
// Screen-reader roles for widgets whose own class would announce the wrong thing: a push
// button that is a link or a navigation tab, a clickable row that is a button, a card that is
// a dialog. The widget keeps its name (its accessible name, else a button's text) and, for a
// button or a row, the press action.

#include <QAccessible>

class QWidget;

namespace kv::views {

// Set at construction; an interface Qt made for the widget before is replaced.
void setAccessibleRole(QWidget* w, QAccessible::Role role);

}  // namespace kv::views
