/*
 * Shows the update sign in the pet's bubble as a full-size board, then turns it into the mini sign
 * after SIGN_MS unless the offer is forced. showSmall goes straight to the mini form. small_
 * records which form is up, so shown() is true only for the full-size board while this content
 * holds the bubble. A click on either form opens the update card.
 */
#include "ui/pet-window/update/update_sign.h"

#include "ui/pet-window/bubble_view.h"
#include "ui/pet-window/pet_views.h"
#include "ui/pet-window/update/pet_update.h"

namespace kv {

UpdateSign::UpdateSign(PetViews& views, PetUpdate& offer) : views_(views), offer_(offer) {}

void UpdateSign::clicked() { offer_.showUpdateCard(); }

bool UpdateSign::show(const UpdateInfo& info, bool ready) {
  BubbleLook look;
  look.cls = QStringLiteral("bubble sign");
  look.minW = MIN_W;
  if (ready) {
    look.title = QStringLiteral("新版本 ") + info.version + QStringLiteral(" 已准备好");
    look.sub = QStringLiteral("下次启动就用上了，点牌子看看");
  } else {
    look.title = QStringLiteral("有新版本 ") + info.version;
    look.sub = QStringLiteral("点牌子看看更新了什么");
  }
  // When the views refuse, nothing changes, including small_ and the timer.
  if (!views_.showInBubble(*this, look, SIGN_GAP)) return false;
  small_ = false;
  views_.setBubbleTimer(SIGN_MS, [this] { shrink(); });
  return true;
}

void UpdateSign::showSmall() {
  BubbleLook look;
  look.cls = QStringLiteral("bubble mini sign-mini");
  look.text = QStringLiteral("⬆ 新版本");
  if (!views_.showInBubble(*this, look, SIGN_GAP)) return;
  small_ = true;
  // A timer left by the content before would hide it.
  views_.cancelBubbleTimer();
}

bool UpdateSign::shown() const { return views_.bubbleContent() == this && !small_; }

void UpdateSign::shrink() {
  // Does nothing if other content took the bubble, the sign is already small, or the offer became
  // forced.
  if (!shown() || offer_.updateForced()) return;
  BubbleLook look;
  look.cls = QStringLiteral("bubble mini sign-mini");
  look.text = QStringLiteral("⬆ 新版本");
  small_ = true;
  // Restyles in place rather than showing anew, so the content keeps its bubble.
  views_.restyleBubble(*this, look);
}

}  // namespace kv
