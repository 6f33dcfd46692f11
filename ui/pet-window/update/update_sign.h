#pragma once
// The update sign: a small wooden board on a stick that the pet holds up when a newer version
// is on offer. After a while it shrinks to a small sign; a click on either opens the card.

#include <QString>

#include "common/records.h"
#include "ui/pet-window/view_content.h"

namespace kv {

class PetViews;
class PetUpdate;

class UpdateSign final : public BubbleContent {
 public:
  static constexpr qint64 SIGN_MS = 16000;  // twice a notice bubble's time before it shrinks
  static constexpr double SIGN_GAP = 10;    // above the pet box
  static constexpr int MIN_W = 150;         // a board, a little narrower than a bubble may be

  UpdateSign(PetViews& views, PetUpdate& offer);

  ViewKind kind() const override { return ViewKind::updateSign; }
  void clicked() override;

  // The full-size sign for `info`, speaking of a restart when the update is `ready`; false
  // when the views keep it away.
  bool show(const UpdateInfo& info, bool ready);
  // The small sign, at once.
  void showSmall();
  // The full-size sign is on show.
  bool shown() const;

 private:
  void shrink();

  PetViews& views_;
  PetUpdate& offer_;
  bool small_ = false;
};

}  // namespace kv
