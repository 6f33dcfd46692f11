#pragma once
// The pet window's views: the one owner of the bubble slot and the card slot. It places them
// (the bubble's top kept on screen, the card inside the window and on screen, the pet taken
// down from a perch where the card does not fit), tells the pet window what shows and where,
// reports their rectangles, lets a content into a slot only as the rule of view_rules.h
// allows, and hands a click on the bubble to the content that fills it. The pet window never
// takes the keyboard by itself: only a card the user opened asks for it, and gives it back to
// the program that had it when the card hides. Bubbles never take it.
//
// It holds the notice contents (the notice bubble, the held badge, the hints, the notice card
// and the chat quick view), which the sync loop asks for through BubblePort. Contents of other
// concerns are classes of the same shape (view_content.h) that come in through the slots.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <vector>

#include "common/loop.h"
#include "ui/actor/hit_reporter.h"
#include "ui/pet-window/bubble_port.h"
#include "ui/pet-window/bubble_view.h"
#include "ui/pet-window/chat_card.h"
#include "ui/pet-window/notice_bubbles.h"
#include "ui/pet-window/notice_card.h"
#include "ui/pet-window/view_content.h"
#include "ui/views/card_builder.h"

class QFrame;

namespace kv {

class ApiClient;
class PetNotices;
class PetPerch;
class PetWindow;

class PetViews final : public QObject, public BubblePort, public actor::HitSource {
  Q_OBJECT

 public:
  static constexpr double CARD_W = 230, WIDE_CARD_W = 250;
  static constexpr double BUBBLE_GAP = 16, BADGE_GAP = 10, CARD_GAP = 12, EDGE = 4;
  static constexpr qint64 PERCH_PAUSE_MS = 60000;

  PetViews(PetWindow& pet, PetPerch& perch, PetNotices& notices, ApiClient& api);
  ~PetViews() override;

  // BubblePort
  void showBubble(const std::vector<Notice>& entries) override { notice_.show(entries); }
  void showHeldBadge() override { badge_.show(); }
  void showHint(const QString& text, qint64 ms = 0) override { hint_.show(text, ms); }
  void showBindHint(const QString& title, const QString& sub, const QString& button) override {
    bindHint_.show(title, sub, button);
  }
  void hideBubble() override;
  bool smallBubbleShown() const override;
  void showNoticeCard() override;
  void hideCard() override;
  void forUser(const std::function<void()>& fn) override;

  // A single tap on the pet: the card closes when shown, else the notice card opens.
  void tapped();
  // A click on the bubble: the content that fills it takes it.
  void bubbleClicked();
  // The click the bubble's content is taking fell on its button part.
  bool bubbleClickOnButton() const;

  // --- The slots, for the contents.

  // Whether a content of that kind may show now.
  bool mayShow(ViewKind kind) const;
  // An update sign or a forced update is on show.
  bool updateShowing() const;
  // A forced update is pending from now on, for the life of the window: notice bubbles stay
  // away and a click on most bubbles asks for the update card.
  void setUpdateForced();
  bool updateForced() const { return updateForced_; }
  // Fills the bubble with `content` in `look`, its bottom `gap` px above the pet box, and shows
  // it; false when the rule keeps it away.
  bool showInBubble(BubbleContent& content, const BubbleLook& look, double gap);
  // A new look for the bubble where it stands (the notice bubble shrinking to the dot).
  void restyleBubble(BubbleContent& content, const BubbleLook& look);
  // The timer that shrinks or hides the bubble; starting one cancels the one before.
  void setBubbleTimer(qint64 ms, std::function<void()> fn);
  void cancelBubbleTimer();
  // Clears the card for `content` (classes `cls`, `width` px wide) and hands it the builder;
  // null when the rule keeps it away or the pet has no window. The card shows with openCard.
  views::CardBuilder* takeCard(CardContent& content, const QString& cls, double width);
  // Whether the card opening now takes the keyboard. A card the user opened (a tap, a click on
  // the bubble, the menu, a tray item: see forUser) takes it; one that opens by itself never
  // does, unless the card held the keyboard already. The card holds it until it hides.
  enum class Keyboard { asBefore, take };
  void openCard(Keyboard keyboard = Keyboard::asBefore);
  // The user is inside the card (a press on the reply field): the window is asked for the
  // keyboard again, which the user may have taken elsewhere meanwhile.
  void askKeyboard();
  // The user asked for what runs now, directly or through a request it starts.
  bool userTurn() const { return userTurn_ > 0; }
  // Taken when a request leaves: its answer may touch the card only while it is valid.
  views::CardTicket cardTicket() const;

  // The bubble's bottom `want` pixels above the window's bottom, kept on screen.
  void bubbleAt(double want);
  void fitBubble();
  void placeCard();

  bool bubbleShown() const;
  bool cardShown() const;
  // What fills each slot while shown, or null.
  const BubbleContent* bubbleContent() const;
  const CardContent* cardContent() const;
  // The bubble's, then the card's bounding box in window pixels, each only when shown.
  std::vector<QRectF> shownRects() const;
  std::vector<QRectF> hitRects() const override { return shownRects(); }

  NoticeCard& noticeCard() { return noticeCard_; }
  ChatCard& chat() { return chat_; }

  // For tests and screenshots.
  QWidget* bubbleView() const { return bubble_; }
  QFrame* cardView() const { return cardFrame_; }
  QString bubbleClass() const;
  QString cardClass() const;
  double bubbleBottom() const { return bubbleBottom_; }

 signals:
  // The card's "勿扰 1 小时": do-not-disturb until that wall-clock time (ms).
  void dndAsked(double untilWallMs);
  // A bubble was clicked while a forced update is pending: the update card, not the bubble's
  // own action.
  void updateCardAsked();

 private:
  ViewsOnShow onShow() const;
  void changed();
  void takeKeyboard();
  // Escape on the card does what its close cross does.
  bool eventFilter(QObject* watched, QEvent* e) override;

  PetWindow& pet_;
  PetPerch& perch_;
  Loop& loop_;

  QPointer<BubbleView> bubble_;
  BubbleContent* bubbleOn_ = nullptr;
  TimerId bubbleTimer_ = 0;
  double bubbleWant_ = 0;
  double bubbleBottom_ = 0;

  QPointer<QFrame> cardFrame_;
  std::unique_ptr<views::CardBuilder> card_;
  CardContent* cardOn_ = nullptr;

  bool updateForced_ = false;

  // The keyboard: asked for by the card, given back one turn after the card hides (a content
  // that replaces it in the same turn, as an item of the menu does, keeps it).
  bool keyboard_ = false;
  TimerId release_ = 0;
  int userTurn_ = 0;

  // The notice contents.
  ChatCard chat_;
  NoticeCard noticeCard_;
  NoticeBubble notice_;
  HeldBadge badge_;
  Hint hint_;
  BindHint bindHint_;
};

}  // namespace kv
