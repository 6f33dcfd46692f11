#include "ui/views/settings_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/views/widget_helpers.h"

namespace kv::views {

namespace {
QLabel* leftLabel(QWidget* parent, const QString& text, const QString& cls) {
  QLabel* l = label(parent, text, cls);
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return l;
}
}  // namespace

SettingsRow::SettingsRow(QWidget* parent, const QString& title, const QString* sub,
                         QWidget* control)
    : QFrame(parent), control_(control) {
  setClass(this, QStringLiteral("srow"));
  setAttribute(Qt::WA_StyledBackground);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 10, 0, 10);
  // Narrow enough that the longest second line ("站到窗口上") leaves no character alone on a
  // line of its own beside a switch when the pane scrolls.
  l->setSpacing(10);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(3);
  title_ = leftLabel(this, title, QStringLiteral("st"));
  texts->addWidget(title_);
  if (sub) {
    sub_ = leftLabel(this, *sub, QStringLiteral("ss"));
    texts->addWidget(sub_);
  }
  // The texts take the room the control leaves and wrap in it.
  l->addLayout(texts, 1);
  if (control_) {
    control_->setParent(this);
    l->addWidget(control_, 0, Qt::AlignRight | Qt::AlignVCenter);
  }
}

QLabel* settingsHeading(QWidget* parent, const QString& text, bool first) {
  QLabel* h = label(parent, text, first ? QStringLiteral("sh first") : QStringLiteral("sh"));
  h->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  h->setIndent(0);  // in line with the rows' titles
  return h;
}

}  // namespace kv::views
