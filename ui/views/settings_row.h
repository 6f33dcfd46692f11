#pragma once
// One row of a settings pane (class "srow"): a title with an optional grey second line on the
// left, the control on the right, a thin line below. Texts are plain text.

#include <QFrame>

class QLabel;

namespace kv::views {

class SettingsRow final : public QFrame {
  Q_OBJECT

 public:
  // `sub` null: no second line. `control` null: a row without a control; otherwise the row
  // takes it over.
  SettingsRow(QWidget* parent, const QString& title, const QString* sub, QWidget* control);

  QLabel* title() const { return title_; }
  QLabel* sub() const { return sub_; }  // null when the row has no second line
  QWidget* control() const { return control_; }

 private:
  QLabel* title_;
  QLabel* sub_ = nullptr;
  QWidget* control_;
};

// A small grey heading over a group of rows (class "sh"); the first of a pane (class "sh first")
// has less room above it.
QLabel* settingsHeading(QWidget* parent, const QString& text, bool first = false);

}  // namespace kv::views
