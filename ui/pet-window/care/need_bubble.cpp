/*
 * Turns a need hint into a bubble look and hands it to PetViews, with a timer that hides it after
 * `ms`. The action is kept only when the look has a button label, so clicked() emits answered only
 * for a click on that button.
 */
#include "ui/pet-window/care/need_bubble.h"

#include "ui/engine/care_rules.h"
#include "ui/pet-window/bubble_view.h"
#include "ui/pet-window/pet_views.h"

namespace kv {

NeedBubble::NeedBubble(PetViews& views) : views_(views) {}

bool NeedBubble::show(const NeedHint& hint, double gap, qint64 ms) {
  BubbleLook look;
  look.cls = QStringLiteral("bubble need");
  look.title = hint.title;
  look.sub = hint.sub;
  look.button = care::needButton(hint.action);
  look.minW = MIN_W;
  look.maxW = MAX_W;
  if (!views_.showInBubble(*this, look, gap)) return false;
  action_ = look.button.isEmpty() ? QString() : hint.action;
  views_.setBubbleTimer(ms, [this] { views_.hideBubble(); });
  return true;
}

void NeedBubble::clicked() {
  // Read before hideBubble, while the last click's place is still at hand.
  const bool onButton = views_.bubbleClickOnButton();
  views_.hideBubble();
  if (onButton && !action_.isEmpty()) emit answered(action_);
}

}  // namespace kv
