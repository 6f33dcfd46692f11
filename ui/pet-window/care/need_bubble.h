#pragma once
// The pet's own need in the bubble: the need's title in bold, its sub-line small and, when
// something can be done about it, a round button. A click hides it; a click on the button is
// handed on with the need's action.

#include <QObject>
#include <QString>

#include "ui/interact.h"
#include "ui/pet-window/view_content.h"

namespace kv {

class PetViews;

class NeedBubble final : public QObject, public BubbleContent {
  Q_OBJECT

 public:
  static constexpr int MIN_W = 210, MAX_W = 250;

  explicit NeedBubble(PetViews& views);

  ViewKind kind() const override { return ViewKind::need; }
  void clicked() override;

  // Shows `hint` `gap` px above the pet box and hides it after `ms`; false when the views keep
  // it away.
  bool show(const NeedHint& hint, double gap, qint64 ms);

 signals:
  // The bubble's button was clicked: "feed", "play" or "pet".
  void answered(const QString& action);

 private:
  PetViews& views_;
  QString action_;
};

}  // namespace kv
