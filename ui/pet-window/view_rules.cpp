/*
 * Decides, kind by kind, whether new content may take a slot; a forced update counts as on show
 * while pending or while its kind fills either slot.
 */
#include "ui/pet-window/view_rules.h"

namespace kv {

namespace {
bool forced(const ViewsOnShow& now) {
  return now.updateForced || now.bubble == ViewKind::forcedUpdate ||
         now.card == ViewKind::forcedUpdate;
}
}  // namespace

bool mayShow(ViewKind next, const ViewsOnShow& now) {
  if (now.petHides || next == ViewKind::none) return false;
  switch (next) {
    case ViewKind::notice:
      return !forced(now);
    case ViewKind::heldBadge:
      // Only the full-size sign keeps the badge out; a small sign is replaced.
      return !(now.bubble == ViewKind::updateSign && !now.smallBubble);
    case ViewKind::need:
      return now.bubble == ViewKind::none || now.smallBubble;
    case ViewKind::visits:
      return now.bubble == ViewKind::none;
    default:
      return true;
  }
}

bool updateShowing(const ViewsOnShow& now) {
  return now.bubble == ViewKind::updateSign || forced(now);
}

}  // namespace kv
