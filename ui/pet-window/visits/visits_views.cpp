/*
 * Fills the bubble and the card of received visits on PetViews. The bubble sums up the held visits
 * and emits opened when clicked. The card lists them, each with a "回访" button that emits the
 * visitor's user id. Each show returns whether anything was put on screen.
 */
#include "ui/pet-window/visits/visits_views.h"

#include "ui/pet-window/notice_card.h"
#include "ui/pet-window/pet_views.h"
#include "ui/pet-window/visits/visit_texts.h"
#include "ui/views/card_builder.h"
#include "ui/views/widget_helpers.h"

namespace kv {

bool HeldVisitsBubble::show(const std::vector<VisitRecord>& held) {
  // An empty list shows nothing, and nothing shows unless PetViews allows this kind now.
  if (held.empty() || !views_.mayShow(kind())) return false;
  BubbleLook look;
  look.cls = QStringLiteral("bubble visits");
  look.icon = QStringLiteral("🏠");
  look.title = visits::heldTitle(held.size());
  look.sub = visits::heldNames(held);
  look.count = qint64(held.size());
  look.badgeFrom = 1;
  look.minW = MIN_W;
  look.maxW = MAX_W;
  // No hide timer armed for an earlier bubble keeps running over this one.
  views_.cancelBubbleTimer();
  return views_.showInBubble(*this, look, PetViews::BUBBLE_GAP);
}

bool VisitsCard::show(const std::vector<VisitRecord>& visits) {
  // The bubble goes away before the card is taken, even when taking fails.
  views_.hideBubble();
  views::CardBuilder* card = views_.takeCard(*this, QStringLiteral("pcard"), PetViews::CARD_W);
  if (!card) return false;
  const auto close = [this] { views_.hideCard(); };
  card->header({}, QStringLiteral("今天来串门的"), close);
  const size_t n = std::min(visits.size(), size_t(ROWS));
  for (size_t i = 0; i < n; ++i) {
    const VisitRecord& v = visits[i];
    // Copied so the button's lambda holds the id rather than a reference into visits.
    const qint64 uid = v.visitor.user_id;
    views::Row* row =
        card->row({}, v.pet ? QStringLiteral("🐾") : QStringLiteral("👤"), visits::visitText(v),
                  visits::visitSub(v, NoticeCard::timeText(v.at)), {},
                  {QStringLiteral("回访"), [this, uid] { emit revisitAsked(uid); }});
    views::setClass(row, QStringLiteral("row visit"));
    row->setCursor(Qt::ArrowCursor);  // only its button acts
  }
  card->actionBar({}, {QStringLiteral("知道了"), close});
  views_.openCard();
  return true;
}

}  // namespace kv
