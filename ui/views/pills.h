#pragma once
// A row of choices on a light background; the chosen one (class "pill on") is white and bold.
// Each choice carries its value (property "v"); a click chooses it and reports the value, also
// when it was chosen already. Setting the value from code reports nothing. Tab stops on the
// chosen one; the arrow keys move along the row, choosing as they go.

#include <QFrame>
#include <QString>
#include <vector>

class QPushButton;

namespace kv::views {

struct PillChoice {
  QString text;
  QString value;
};

class Pills final : public QFrame {
  Q_OBJECT

 public:
  Pills(QWidget* parent, const QString& name, const std::vector<PillChoice>& choices);

  // The chosen value; empty when none is chosen.
  QString value() const { return value_; }
  // Chooses the choice of `value`; a value no choice carries leaves none chosen.
  void setValue(const QString& value);
  QPushButton* choice(const QString& value) const;

 signals:
  void picked(const QString& value);

 private:
  std::vector<QPushButton*> buttons_;
  QString value_;
};

}  // namespace kv::views
