/*
 * Fills the shared bubble with four kinds of content: the notice summary that shrinks to a dot,
 * the count of waiting entries, a short hint and the bind hint. Each builds a BubbleLook and hands
 * it to PetViews::showInBubble with a gap above the pet. Every kind shares
 * WaitingBubble::clicked(): an unbound account opens the bind window, a bound one opens what is
 * pending through the notice card.
 */
#include "ui/pet-window/notice_bubbles.h"

#include "common/bridge_names.h"
#include "ui/notices.h"
#include "ui/pet-window/bubble_view.h"
#include "ui/pet-window/notice_card.h"
#include "ui/pet-window/pet_notices.h"
#include "ui/pet-window/pet_views.h"
#include "ui/pet-window/pet_window.h"
#include "ui/views/emoji.h"

namespace kv {

void WaitingBubble::clicked() {
  if (!pet_.account().bound()) {
    pet_.native().openWindow(labels::kBind);
    return;
  }
  card_.openPending();
}

// Several entries show a bell with the summary's count; a single entry shows its category's icon
// and its own reaction when it has one. A timer replaces the summary with the dot after BUBBLE_MS.
void NoticeBubble::show(const std::vector<Notice>& entries) {
  if (entries.empty() || !views_.mayShow(kind())) return;
  const notices::Summary sum = notices::summary(entries);
  BubbleLook look;
  look.cls = sum.high ? QStringLiteral("bubble high") : QStringLiteral("bubble");
  look.iconCls = QStringLiteral("cat-") + entries.front().category;
  look.icon =
      entries.size() == 1 ? views::categoryIcon(entries.front().category) : QStringLiteral("🔔");
  look.title = sum.title;
  look.sub = sum.sub;
  look.count = sum.count;
  views_.showInBubble(*this, look, PetViews::BUBBLE_GAP);
  const QString reaction = entries.size() == 1 && !entries.front().reaction.isEmpty()
                               ? entries.front().reaction
                               : QStringLiteral("hop");
  pet_.react(reaction);
  views_.setBubbleTimer(notices::BUBBLE_MS, [this] { shrink(); });
}

void NoticeBubble::shrink() {
  BubbleLook look;
  look.cls = QStringLiteral("bubble mini");
  look.text = QStringLiteral("●");
  views_.restyleBubble(*this, look);
}

void HeldBadge::show() {
  // Each held or open entry counts as at least one, so counts 0 and 3 give 1 + 3 = 4.
  qint64 n = 0;
  for (const auto* list : {&notices_.queue().held, &notices_.queue().open})
    for (const Notice& e : *list) n += std::max<qint64>(1, e.count);
  if (n == 0 || !views_.mayShow(kind())) return;
  // Cancelling the bubble timer keeps an earlier shrink or hide from replacing the badge.
  views_.cancelBubbleTimer();
  BubbleLook look;
  look.cls = QStringLiteral("bubble mini");
  look.icon = QStringLiteral("🔔");
  look.iconCls = QStringLiteral("bare");
  look.text = QString::number(n);
  views_.showInBubble(*this, look, PetViews::BADGE_GAP);
}

void Hint::show(const QString& text, qint64 ms) {
  BubbleLook look;
  look.cls = QStringLiteral("bubble mini");
  look.text = text;
  // The hide timer is set only when the hint was actually shown.
  if (!views_.showInBubble(*this, look, PetViews::BUBBLE_GAP)) return;
  if (ms > 0) views_.setBubbleTimer(ms, [this] { views_.hideBubble(); });
}

void BindHint::show(const QString& title, const QString& sub, const QString& button) {
  BubbleLook look;
  look.cls = QStringLiteral("bubble");
  look.iconCls = QStringLiteral("cat-other");
  look.icon = QStringLiteral("🔑");
  look.title = title;
  look.sub = sub;
  look.button = button;
  // The earlier timer is cancelled only when the bind hint took the bubble.
  if (views_.showInBubble(*this, look, PetViews::BUBBLE_GAP)) views_.cancelBubbleTimer();
}

}  // namespace kv
