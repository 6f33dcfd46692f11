#pragma once
// The interaction menu in the card: a header with the pet's name and the close cross, a grid of
// two columns of items (icon and label; a wide item spans both) and, unbound or without a pet,
// a grey tip line. A click on an item, or Enter or Space on it, closes the card and is handed
// on. The user opens it, so it takes the keyboard: Tab moves along the cross and the items.

#include <QObject>
#include <QString>
#include <vector>

#include "ui/engine/care_rules.h"
#include "ui/pet-window/view_content.h"

class QWidget;

namespace kv {

class PetViews;

class CareMenu final : public QObject, public CardContent {
  Q_OBJECT

 public:
  explicit CareMenu(PetViews& views);

  ViewKind kind() const override { return ViewKind::careMenu; }

  // Fills the card with `title`, `items` and `tip` (empty: none) and shows it.
  void show(const QString& title, const std::vector<care::MenuEntry>& items, const QString& tip);

 signals:
  // An item was clicked; the card has closed.
  void picked(care::MenuItem item);

 private:
  QWidget* grid(QWidget* parent, const std::vector<care::MenuEntry>& items);

  PetViews& views_;
};

}  // namespace kv
