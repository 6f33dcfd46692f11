#include "ui/views/pills.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "ui/views/widget_helpers.h"

namespace kv::views {

Pills::Pills(QWidget* parent, const QString& name, const std::vector<PillChoice>& choices)
    : QFrame(parent) {
  setObjectName(name);
  setClass(this, QStringLiteral("pills"));
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(2, 2, 2, 2);
  l->setSpacing(2);
  for (const PillChoice& c : choices) {
    QPushButton* b = button(this, c.text, QStringLiteral("pill"));
    b->setProperty("v", c.value);
    // Checkable and exclusive like radio buttons: screen readers announce the choice and
    // the arrow keys move along the row, picking as they go.
    b->setCheckable(true);
    b->setAutoExclusive(true);
    connect(b, &QPushButton::clicked, this, [this, v = c.value] {
      setValue(v);
      emit picked(v);
    });
    l->addWidget(b);
    buttons_.push_back(b);
  }
}

void Pills::setValue(const QString& value) {
  value_.clear();
  for (QPushButton* b : buttons_) {
    const bool on = b->property("v").toString() == value;
    if (on) value_ = value;
    setClass(b, on ? QStringLiteral("pill on") : QStringLiteral("pill"));
    // An exclusive button cannot be unchecked while it is the checked one.
    b->setAutoExclusive(false);
    b->setChecked(on);
  }
  for (QPushButton* b : buttons_) b->setAutoExclusive(true);
  tabStopOnChosen({buttons_.begin(), buttons_.end()});
}

QPushButton* Pills::choice(const QString& value) const {
  for (QPushButton* b : buttons_)
    if (b->property("v").toString() == value) return b;
  return nullptr;
}

}  // namespace kv::views
