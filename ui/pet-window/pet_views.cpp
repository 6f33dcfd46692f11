/*
 * Owns the bubble and card widgets, which exist only when the pet has a window, and the notice
 * contents that fill them. A content gets a slot through showInBubble or takeCard; both check
 * mayShow against a snapshot of what shows now (onShow). Placing the bubble or card ends in
 * changed(), which reports to the pet window what shows and its horizontal span, then wakes
 * drawing. The keyboard is taken by cards opened inside forUser and released one loop turn after
 * the card hides, unless another card takes it first.
 */
#include "ui/pet-window/pet_views.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/pet-window/pet_notices.h"
#include "ui/pet-window/pet_perch.h"
#include "ui/pet-window/pet_window.h"
#include "ui/views/accessible.h"
#include "ui/views/emoji.h"
#include "ui/views/focus_ring.h"
#include "ui/views/widget_helpers.h"

namespace kv {

// Members are built in declaration order, so chat_ and noticeCard_ exist before the contents that
// receive them.
PetViews::PetViews(PetWindow& pet, PetPerch& perch, PetNotices& notices, ApiClient& api)
    : pet_(pet),
      perch_(perch),
      loop_(pet.loop()),
      chat_(*this, pet, notices, api),
      noticeCard_(*this, pet, notices, api, chat_),
      notice_(*this, pet, noticeCard_),
      badge_(*this, pet, noticeCard_, notices),
      hint_(*this, pet, noticeCard_),
      bindHint_(*this, pet, noticeCard_) {
  // Without a window, bubble_, cardFrame_ and card_ stay null, and every slot method returns early
  // on that.
  if (QWidget* win = pet_.window()) {
    bubble_ = new BubbleView(win);
    connect(bubble_, &BubbleView::clicked, this, &PetViews::bubbleClicked);
    cardFrame_ = new QFrame(win);
    cardFrame_->setObjectName(QStringLiteral("card"));
    cardFrame_->setFont(views::viewFont(win->font()));
    auto* shadow = new QGraphicsDropShadowEffect(cardFrame_);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 60));
    cardFrame_->setGraphicsEffect(shadow);
    views::setAccessibleRole(cardFrame_, QAccessible::Dialog);
    new views::FocusRing(cardFrame_);
    // Routes Escape on the card to eventFilter.
    cardFrame_->installEventFilter(this);
    cardFrame_->hide();
    card_ = std::make_unique<views::CardBuilder>(cardFrame_);
  }
  connect(&noticeCard_, &NoticeCard::dndAsked, this, &PetViews::dndAsked);
  // Moving the window moves the views with it: they are fitted against the screen again.
  connect(&pet_, &PetWindow::moved, this, [this] {
    if (bubbleShown()) fitBubble();
    if (cardShown()) placeCard();
  });
  connect(&pet_, &PetWindow::modeChanged, this, [this](PetMode, PetMode to) {
    // Being held hides only the card; hiding at the screen edge hides both slots.
    if (to == PetMode::held) hideCard();
    // Hiding at the screen edge over a full-screen program: nothing of the pet stays there.
    if (to == PetMode::hide) {
      hideBubble();
      hideCard();
    }
  });
}

PetViews::~PetViews() {
  // Both timers' callbacks use this, so they are cancelled first. The widgets are deleted here
  // because the window owns them; the destructor body runs before the contents are destroyed.
  loop_.cancel(bubbleTimer_);
  loop_.cancel(release_);
  // The widgets' buttons call into the contents, which go right after.
  delete bubble_;
  delete cardFrame_;
}

ViewsOnShow PetViews::onShow() const {
  ViewsOnShow now;
  // Null while the slot is hidden, so a hidden slot's kind does not count against new contents.
  if (const BubbleContent* b = bubbleContent()) {
    now.bubble = b->kind();
    now.smallBubble = bubble_->small();
  }
  if (const CardContent* c = cardContent()) now.card = c->kind();
  now.petHides = pet_.state().mode == PetMode::hide;
  now.updateForced = updateForced_;
  return now;
}

bool PetViews::mayShow(ViewKind kind) const { return kv::mayShow(kind, onShow()); }

bool PetViews::updateShowing() const { return kv::updateShowing(onShow()); }

void PetViews::setUpdateForced() { updateForced_ = true; }

const BubbleContent* PetViews::bubbleContent() const { return bubbleShown() ? bubbleOn_ : nullptr; }

const CardContent* PetViews::cardContent() const { return cardShown() ? cardOn_ : nullptr; }

void PetViews::changed() {
  // Leftmost and rightmost x over the shown rectangles: a bubble over 20–180 and a card over
  // 10–240 give (10, 240); nothing shown gives no span.
  std::optional<std::pair<double, double>> span;
  for (const QRectF& r : shownRects()) {
    span = span ? std::pair{std::min(span->first, r.left()), std::max(span->second, r.right())}
                : std::pair{r.left(), r.right()};
  }
  pet_.viewsShown(bubbleShown(), cardShown(), span);
  pet_.invalidate();
}

// --- The bubble slot.

bool PetViews::bubbleShown() const { return bubble_ && !bubble_->isHidden(); }

QString PetViews::bubbleClass() const { return bubble_ ? bubble_->cls() : QString(); }

// An update sign is no small bubble of the notices': a sync that empties the queue leaves it.
bool PetViews::smallBubbleShown() const {
  return bubbleShown() && bubble_->small() && !updateShowing();
}

bool PetViews::showInBubble(BubbleContent& content, const BubbleLook& look, double gap) {
  if (!mayShow(content.kind())) return false;
  bubbleOn_ = &content;
  // Without a window the content is still recorded and the call reports success.
  if (!bubble_) return true;
  bubble_->setLook(look);
  bubbleAt(pet_.boxH() + gap);
  bubble_->show();
  bubble_->raise();
  changed();
  return true;
}

void PetViews::restyleBubble(BubbleContent& content, const BubbleLook& look) {
  bubbleOn_ = &content;
  if (!bubble_) return;
  bubble_->setLook(look);
  fitBubble();
  changed();
}

void PetViews::setBubbleTimer(qint64 ms, std::function<void()> fn) {
  loop_.cancel(bubbleTimer_);
  // The id is cleared before fn runs, so a timer that fn starts is kept rather than later
  // cancelled as stale.
  bubbleTimer_ = loop_.after(ms, [this, fn = std::move(fn)] {
    bubbleTimer_ = 0;
    fn();
  });
}

void PetViews::cancelBubbleTimer() {
  loop_.cancel(bubbleTimer_);
  bubbleTimer_ = 0;
}

void PetViews::bubbleAt(double want) {
  bubbleWant_ = want;
  bubbleBottom_ = want;
  fitBubble();
  // Fonts and styles may settle on the next turn; the fit runs again then.
  QPointer<BubbleView> b(bubble_);
  // This timer is not stored, so hideBubble does not cancel it; the pointer check covers a bubble
  // deleted in the meantime.
  loop_.after(0, [this, b] {
    if (b) fitBubble();
  });
}

void PetViews::fitBubble() {
  if (!bubble_) return;
  double bottom = bubbleBottom_;
  // A positive want is clamped so the bubble's top and badge stay on screen. Example: winY = 100,
  // clientH = 300, area.y = 0, top = 120 gives room = 100 + 300 − 0 − 120 − 4 = 276, so a want of
  // 300 becomes 276. Room below EDGE still yields EDGE.
  if (bubbleWant_ > 0) {
    const auto& s = pet_.state();
    const double top = bubble_->boxHeight() + bubble_->badgeReach();
    const double room = s.winY + pet_.clientH() - s.area.y - top - EDGE;
    bottom = std::max(EDGE, std::min(bubbleWant_, room));
  }
  bubbleBottom_ = bottom;
  // The window stands aside for the views by the shift; the pet is that much the other way.
  bubble_->setTailShift(-int(pet_.state().viewShift));
  // Centred horizontally; y counts up from the window's bottom by `bottom`, then by the bubble's
  // box offset and height.
  const int x = int(std::round((pet_.clientW() - bubble_->width()) / 2));
  const int y = int(std::round(pet_.clientH() - bottom - bubble_->boxY() - bubble_->boxHeight()));
  // changed() runs only on a real move, so repeated fits do not keep waking the pet window.
  if (bubble_->pos() != QPoint(x, y)) {
    bubble_->move(x, y);
    changed();
  }
}

void PetViews::hideBubble() {
  cancelBubbleTimer();
  bubbleOn_ = nullptr;
  if (bubbleShown()) {
    bubble_->hide();
    changed();
  }
}

bool PetViews::bubbleClickOnButton() const { return bubble_ && bubble_->clickOnButton(); }

void PetViews::bubbleClicked() {
  // A click that lands after the bubble hid is ignored.
  BubbleContent* content = bubbleShown() ? bubbleOn_ : nullptr;
  if (!content) return;
  // Inside forUser, so a card the click opens takes the keyboard.
  forUser([&] {
    // The need, visits and trip bubbles keep their own actions.
    const ViewKind kind = content->kind();
    if (updateForced_ && kind != ViewKind::need && kind != ViewKind::visits &&
        kind != ViewKind::trip)
      return emit updateCardAsked();
    content->clicked();
  });
}

// --- The card slot.

bool PetViews::cardShown() const { return cardFrame_ && !cardFrame_->isHidden(); }

QString PetViews::cardClass() const {
  return cardFrame_ ? cardFrame_->property("class").toString() : QString();
}

views::CardBuilder* PetViews::takeCard(CardContent& content, const QString& cls, double width) {
  if (!mayShow(content.kind())) return nullptr;
  // A different content being replaced is told it closed; the same content taking the card again
  // is not.
  if (cardOn_ && cardOn_ != &content) cardOn_->closed();
  cardOn_ = &content;
  if (!card_) return nullptr;
  card_->clear(cls, int(width));
  return card_.get();
}

views::CardTicket PetViews::cardTicket() const {
  return card_ ? card_->ticket() : views::CardTicket();
}

void PetViews::openCard(Keyboard keyboard) {
  if (!cardFrame_) return;
  cardFrame_->show();
  cardFrame_->raise();
  placeCard();
  changed();
  // The keyboard is taken when asked for, during a user turn, or when the card already held it.
  if (keyboard == Keyboard::take || userTurn_ > 0 || keyboard_) takeKeyboard();
}

void PetViews::takeKeyboard() {
  // Cancelling the pending release lets a card that replaces another in the same turn keep the
  // keyboard.
  loop_.cancel(std::exchange(release_, 0));
  if (!keyboard_) {
    keyboard_ = true;
    pet_.native().petFocus();
  }
  // The card itself, not its first control: no ring shows until Tab reaches one, and a screen
  // reader hears the card's name.
  cardFrame_->setFocus(Qt::OtherFocusReason);
}

void PetViews::askKeyboard() {
  loop_.cancel(std::exchange(release_, 0));
  keyboard_ = true;
  pet_.native().petFocus();
}

void PetViews::forUser(const std::function<void()>& fn) {
  // A counter rather than a flag, so nested forUser calls stay a user turn until the outermost one
  // returns.
  ++userTurn_;
  fn();
  --userTurn_;
}

bool PetViews::eventFilter(QObject* watched, QEvent* e) {
  // Only an unmodified Escape pressed on the card frame is handled; everything else passes
  // through.
  if (watched != cardFrame_ || e->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(e);
  if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
  // A card without a cross (the forced update, a passing answer) stays.
  for (QPushButton* x : cardFrame_->findChildren<QPushButton*>(QStringLiteral("x"))) {
    if (x->isVisibleTo(cardFrame_) && x->isEnabled()) {
      x->click();
      return true;
    }
  }
  return false;
}

void PetViews::placeCard() {
  if (!cardShown()) return;
  // Activating the layout first makes the size hints reflect the contents just built.
  cardFrame_->layout()->activate();
  const int h = std::max({cardFrame_->sizeHint().height(), cardFrame_->minimumSizeHint().height(),
                          cardFrame_->heightForWidth(cardFrame_->width())});
  cardFrame_->resize(cardFrame_->width(), h);
  const double ch = cardFrame_->height();
  const double winH = pet_.clientH();
  // By default the card sits CARD_GAP above the pet box, but low enough to fit in the window.
  // Example: boxH = 150, winH = 400, ch = 200 gives min(162, 196) = 162.
  double bottom = std::max(EDGE, std::min(pet_.boxH() + CARD_GAP, winH - ch - EDGE));
  const auto& s = pet_.state();
  if (s.perch.isWindow()) {
    const double room = s.winY + winH - s.area.y - ch - EDGE;
    if (room >= EDGE) {
      bottom = std::max(EDGE, std::min(bottom, room));
    } else {
      // No room above the perch: down to the floor, where the card fits, without a word.
      perch_.pauseUntil(double(loop_.wallMs() + PERCH_PAUSE_MS));
      perch_.fall(false);
    }
  }
  const QPoint at(int(std::round((pet_.clientW() - cardFrame_->width()) / 2)),
                  int(std::round(winH - bottom - ch)));
  if (cardFrame_->pos() != at) cardFrame_->move(at);
  changed();
}

void PetViews::hideCard() {
  // cardOn_ is cleared before closed() runs, so a content reacting to closed sees an empty slot.
  if (CardContent* was = std::exchange(cardOn_, nullptr)) was->closed();
  if (keyboard_ && !release_) {
    // The release waits one turn, so a card opened in the same turn can cancel it through
    // takeKeyboard.
    release_ = loop_.after(0, [this] {
      release_ = 0;
      keyboard_ = false;
      pet_.native().petUnfocus();
    });
  }
  if (!card_) return;
  card_->retire();
  // The class is reset so the next takeCard starts from the base card class.
  views::setClass(cardFrame_, QStringLiteral("pcard"));
  if (!cardFrame_->isHidden()) {
    cardFrame_->hide();
    changed();
  }
}

void PetViews::showNoticeCard() { noticeCard_.showAll(); }

void PetViews::tapped() {
  // A tap toggles: an open card closes; otherwise the notice card opens as a user action.
  if (cardShown()) return hideCard();
  forUser([this] { showNoticeCard(); });
}

std::vector<QRectF> PetViews::shownRects() const {
  std::vector<QRectF> out;
  // Order is the bubble first, then the card, each only while shown.
  if (bubbleShown()) out.push_back(bubble_->shownRect());
  if (cardShown()) out.push_back(QRectF(cardFrame_->geometry()));
  return out;
}

}  // namespace kv
