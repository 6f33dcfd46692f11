/*
 * Builds the trip card and the trip bubbles on the shared PetViews. Each card method first takes
 * the card slot through take(), fills it through the CardBuilder, then calls openCard; when the
 * slot cannot be had it draws nothing. Buttons only emit signals (startAsked, recallAsked) or hide
 * the view, so the requests themselves are left to listeners. The ticket lets a later answer check
 * that the card still holds this content. The note cancels the running bubble timer, while the
 * report arms its own to hide after REPORT_MS.
 */
#include "ui/pet-window/visits/trip_views.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/pet-window/notice_card.h"
#include "ui/pet-window/pet_views.h"
#include "ui/pet-window/pet_window.h"
#include "ui/pet-window/visits/visit_texts.h"
#include "ui/views/widget_helpers.h"

namespace kv {

views::CardBuilder* TripFriendsCard::take() {
  // Every trip card uses the class "pcard trip" and the wide card width; a null return means the
  // slot could not be had, and each caller then returns without drawing.
  return views_.takeCard(*this, QStringLiteral("pcard trip"), PetViews::WIDE_CARD_W);
}

views::CardTicket TripFriendsCard::ticket() const {
  const CardContent* on = views_.cardContent();
  // An empty ticket when the card holds another content or none, so only an answer taken while
  // this card was on show matches.
  return on == this ? views_.cardTicket() : views::CardTicket();
}

bool TripFriendsCard::showAsking() {
  views::CardBuilder* card = take();
  if (!card) return false;
  card->header({}, QStringLiteral("去谁家串门？"), [this] { views_.hideCard(); });
  card->note(QStringLiteral("正在看看谁在家…"));
  views_.openCard();
  return true;
}

void TripFriendsCard::render(const TripFriends& f) {
  views::CardBuilder* card = take();
  if (!card) return;
  card->header({}, QStringLiteral("去谁家串门？"), [this] { views_.hideCard(); });
  card->note(visits::friendsNote(f));
  // Nothing to start while a trip runs or none is left for today.
  const bool canGo = !f.active && f.remaining > 0;
  // At most ROWS (6) friends are drawn: with 9 friends only the first 6 get rows.
  const size_t n = std::min(f.friends.size(), size_t(ROWS));
  for (size_t i = 0; i < n; ++i) {
    const TripFriend& fr = f.friends[i];
    const QString status = visits::friendStatus(fr.status);
    const bool closed = fr.status == QLatin1String("closed");
    views::CardAction go;
    // A closed friend never gets a button; the pet id is copied into the lambda, so the click
    // still emits it after f is gone.
    if (canGo && !closed) {
      const qint64 id = fr.pet_id;
      go = {visits::friendButton(fr.status), [this, id] { emit startAsked(id); }};
    }
    views::Row* row =
        card->row({}, QStringLiteral("🐾"), fr.name + QStringLiteral(" · ") + fr.owner_name,
                  status.isEmpty() ? QString() : status, {}, go);
    views::setClass(row, QStringLiteral("row visit"));
    row->setCursor(Qt::ArrowCursor);
    // Only when a trip could otherwise start does a closed friend get the "暂不接待" chip, added after
    // the row's other widgets in its horizontal layout.
    if (canGo && closed) {
      QLabel* chip = views::label(row, QStringLiteral("暂不接待"), QStringLiteral("chip off"));
      static_cast<QHBoxLayout*>(row->layout())->addWidget(chip, 0, Qt::AlignVCenter);
    }
  }
  // With no friends the hint follows the header and the count line.
  if (f.friends.empty()) card->note(visits::kNoFriends);
  views_.openCard();
}

void TripFriendsCard::showHeader(const QString& title, bool closable) {
  views::CardBuilder* card = take();
  if (!card) return;
  if (closable) {
    card->header({}, title, [this] { views_.hideCard(); });
  } else {
    card->header({}, title);
  }
  views_.openCard();
}

void TripBubble::clicked() {
  const PetMode m = pet_.state().mode;
  // For an away pet a click asks for the recall and leaves the bubble up; in any other mode it
  // only hides the bubble.
  if (m == PetMode::away) return emit recallAsked();
  views_.hideBubble();
}

bool TripBubble::showNote(const TripState& trip) {
  BubbleLook look;
  look.cls = QStringLiteral("bubble trip");
  look.icon = QStringLiteral("🎒");
  look.title = visits::tripNoteTitle(trip);
  look.sub = visits::tripNoteSub(trip, NoticeCard::timeText(trip.ends_at));
  look.button = QStringLiteral("叫它回家");
  look.minW = MIN_W;
  look.maxW = MAX_W;
  // The departure hint's timer must not take the note away.
  views_.cancelBubbleTimer();
  // The offset is NOTE_BOTTOM less the pet's box height: with a box 64 high that is 8 − 64 = −56,
  // where the report uses BUBBLE_GAP.
  return views_.showInBubble(*this, look, NOTE_BOTTOM - pet_.boxH());
}

bool TripBubble::showReport(const TripState& report) {
  BubbleLook look;
  look.cls = QStringLiteral("bubble trip");
  look.icon = QStringLiteral("🏠");
  look.title = visits::reportTitle(report);
  look.sub = visits::reportSub(report);
  look.text = visits::reportMessage(report);
  look.minW = MIN_W;
  look.maxW = MAX_W;
  // The hide timer is armed only after the bubble is shown, so a refused report leaves any running
  // timer alone.
  if (!views_.showInBubble(*this, look, PetViews::BUBBLE_GAP)) return false;
  views_.setBubbleTimer(REPORT_MS, [this] { views_.hideBubble(); });
  return true;
}

}  // namespace kv
