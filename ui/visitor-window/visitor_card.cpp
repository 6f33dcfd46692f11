/*
 * Shows a card for one guest above that guest's box, built with a CardBuilder into a frame that
 * starts hidden on the window. show looks the guest up through GuestLookup, builds the title, the
 * row, any phrase chips and the buttons, and then place sizes and positions the frame. Each button
 * handler reads the guest again through current(), so a guest that has already left closes the
 * card. The pat, flower, message and revisit requests reply asynchronously, and each reply goes
 * through say, which briefly replaces the content with one line. Each callback holds a QPointer
 * and a builder ticket, so a reply is dropped if the card is destroyed or its content has changed.
 */
#include "ui/visitor-window/visitor_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/views/widget_helpers.h"
#include "ui/visitor-window/visitor_rules.h"

namespace kv::visitor {

namespace {
// Uses a fixed fallback text when the service error carries no message, so say never shows an
// empty header.
QString failureText(const ApiError& e) {
  return e.message.isEmpty() ? QStringLiteral("没成功，稍后再试") : e.message;
}
}  // namespace

// The frame is parented to the window and built hidden. builder_ writes into frame_, so frame_
// must be initialised first, and the member order in the class guarantees that.
VisitorCard::VisitorCard(QWidget* window, ApiClient& api, Loop& loop, const GuestLookup& guests,
                         double windowW, double windowH)
    : window_(window),
      api_(api),
      loop_(loop),
      guests_(guests),
      windowW_(windowW),
      windowH_(windowH),
      frame_(new QFrame(window)),
      builder_(frame_) {
  frame_->setObjectName(QStringLiteral("vcard"));
  views::setClass(frame_, QStringLiteral("pcard"));
  frame_->hide();
}

VisitorCard::~VisitorCard() {
  // A pending say timer is cancelled so it cannot reach this card after the destructor.
  loop_.cancel(hideTimer_);
  delete frame_.data();  // the window may outlive the card
}

// Visibility is checked relative to the window, so a hidden window does not make an open card
// count as closed. The QPointer test covers a frame that was destroyed along with its window.
bool VisitorCard::shown() const { return frame_ && frame_->isVisibleTo(window_); }

void VisitorCard::show(quint64 guest, double boxH) {
  const VisitRecord* v = guests_.visitOf(guest);
  // A guest whose visit is gone closes the card instead of opening it.
  if (!v) return hide();
  guest_ = guest;
  boxH_ = boxH;
  // Cancels any earlier say timer, which would otherwise hide the card just built.
  loop_.cancel(hideTimer_);
  build(*v, guests_.drawn(guest));
  place();
}

void VisitorCard::hide() {
  loop_.cancel(hideTimer_);
  builder_.retire();
  if (frame_) frame_->hide();
}

// Rebuilds the whole card from the record. Pat and flower appear only for a guest that has a pet
// and is drawn with its own look; revisit is always the bar's separate action.
void VisitorCard::build(const VisitRecord& v, bool drawn) {
  builder_.clear(QStringLiteral("pcard"), WIDTH);
  builder_.header({}, cardTitle(v), [this] { hide(); });
  builder_.row(QStringLiteral("cat-order"), v.pet ? QStringLiteral("🐾") : QStringLiteral("👤"),
               cardRow(v), cardSub(v), {});
  // Chips appear only for trip guests that still have phrases. phrasesUsed empties the list, so a
  // card rebuilt later shows none.
  if (isTrip(v) && !v.phrases.isEmpty()) phraseChips(v);
  std::vector<views::CardAction> buttons;
  if (drawn && v.pet) {
    buttons.push_back({QStringLiteral("摸摸它"), [this] { act(QStringLiteral("pat")); }});
    buttons.push_back({QStringLiteral("送小红花"), [this] { act(QStringLiteral("flower")); }});
  }
  builder_.actionBar(buttons, {QStringLiteral("回访"), [this] { revisit(); }});
}

void VisitorCard::phraseChips(const VisitRecord& v) {
  auto* box = new QWidget(frame_);
  box->setObjectName(QStringLiteral("phrases"));
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(12, 2, 12, 6);
  rows->setSpacing(4);
  // room is the card width minus the 12-pixel side margins set above: 236 − 24 = 212.
  const int room = WIDTH - 24;
  QHBoxLayout* line = nullptr;
  int used = 0;
  for (int i = 0; i < v.phrases.size(); ++i) {
    // A button reads "&" as a shortcut mark; the service's text shows as it came.
    QPushButton* chip =
        views::CardBuilder::button(box, QString(v.phrases[i]).replace(u'&', QStringLiteral("&&")),
                                   QStringLiteral("chip"), [this, i] { leaveMessage(i); });
    // Polishing first makes sizeHint reflect the chip class's style before the chip is measured.
    chip->ensurePolished();
    // A chip wider than room is capped and measured as room, so it takes a line of its own.
    const int w = std::min(chip->sizeHint().width(), room);
    chip->setMaximumWidth(room);
    // The chips wrap: a chip that does not fit starts the next line.
    if (!line || used + 4 + w > room) {
      // With room 212 and chips 100, 90 and 50 wide: the first opens a line (used 100); the second
      // fits (100 + 4 + 90 = 194); the third would reach 248, so it opens a new line with used 50.
      // The stretch pushes a finished line's chips to the left.
      if (line) line->addStretch(1);
      line = new QHBoxLayout;
      line->setSpacing(4);
      rows->addLayout(line);
      used = 0;
    } else {
      // The 4 counted between chips matches the line's setSpacing(4) and is only added between
      // chips on the same line.
      used += 4;
    }
    line->addWidget(chip);
    used += w;
  }
  // The last line needs its stretch too, because the loop adds one only when it opens a new line.
  if (line) line->addStretch(1);
  builder_.add(box);
}

// The content was just replaced, so the layout is activated before measuring. Height prefers
// heightForWidth at the fixed width so that wrapped chips are counted, and it is never below the
// minimum size hint.
void VisitorCard::place() {
  if (!frame_) return;
  frame_->ensurePolished();
  if (QLayout* l = frame_->layout()) l->activate();
  const int h =
      frame_->hasHeightForWidth() ? frame_->heightForWidth(WIDTH) : frame_->sizeHint().height();
  frame_->resize(WIDTH, std::max(h, frame_->minimumSizeHint().height()));
  // With windowH_ 300 and boxH_ 100, the bottom is at 188. A 150-high card gets top 38. A 200-high
  // card would start at −12, so it is held at TOP_MIN 4 and reaches down over the box. Across,
  // (300 − 236) / 2 centres the card at x 32.
  const double bottom = windowH_ - (boxH_ + ABOVE_BOX);
  const double top = std::max(TOP_MIN, bottom - frame_->height());
  frame_->move(int(std::round((windowW_ - WIDTH) / 2)), int(std::round(top)));
  frame_->show();
  // Raised so the card sits above the stage and the tags.
  frame_->raise();
}

// Replaces the content with a header-only card. The timer hides the card only if the card still
// exists and the ticket taken right after this content was built is still valid.
void VisitorCard::say(const QString& text) {
  builder_.clear(QStringLiteral("pcard"), WIDTH);
  builder_.header({}, text);
  place();
  const views::CardTicket ticket = builder_.ticket();
  QPointer<VisitorCard> self(this);
  loop_.cancel(hideTimer_);
  hideTimer_ = loop_.after(qint64(SAY_MS), [self, ticket] {
    if (self && ticket.valid()) self->hide();
  });
}

// The guest is looked up by id each time instead of keeping the record pointer, because the guest
// list can change while the card is open.
const VisitRecord* VisitorCard::current() {
  const VisitRecord* v = guests_.visitOf(guest_);
  if (!v) hide();
  return v;
}

void VisitorCard::act(const QString& kind) {
  const VisitRecord* v = current();
  if (!v || !v->pet) return;
  // Emitted before the request, so the guest plays happy whatever the service answers.
  emit happyAsked(guest_);
  const views::CardTicket ticket = builder_.ticket();
  QPointer<VisitorCard> self(this);
  api_.visitorAct(v->pet->pet_id, kind, [self, ticket, kind](const ApiResult<VisitorActResult>& r) {
    if (!self || !ticket.valid()) return;
    if (!r.ok) return self->say(failureText(r.error));
    // kind was captured by value to choose the reply text: flower reports the already flag, and
    // pat reports whether gain is above zero.
    if (kind == QLatin1String("flower")) {
      self->say(r.value.already ? QStringLiteral("今天已经送过啦")
                                : QStringLiteral("送出一朵小红花 🌸"));
    } else {
      self->say(r.value.gain > 0 ? QStringLiteral("TA 很开心～")
                                 : QStringLiteral("今天已经摸过啦"));
    }
  });
}

void VisitorCard::leaveMessage(int phrase) {
  const VisitRecord* v = current();
  if (!v || !v->trip_id) return;
  // The guest id is copied now because guest_ changes if the card opens for another guest before
  // the reply arrives.
  const quint64 guest = guest_;
  const views::CardTicket ticket = builder_.ticket();
  QPointer<VisitorCard> self(this);
  api_.tripMessage(
      *v->trip_id, phrase, [self, ticket, guest](const ApiResult<TripMessageResult>& r) {
        if (!self) return;
        // One message per trip, whether or not the card still shows.
        if (r.ok) emit self->phrasesUsed(guest);
        if (!ticket.valid()) return;
        self->say(r.ok ? QStringLiteral("已留言：“") + r.value.message + QStringLiteral("”")
                       : failureText(r.error));
      });
}

void VisitorCard::revisit() {
  const VisitRecord* v = current();
  if (!v) return;
  const views::CardTicket ticket = builder_.ticket();
  QPointer<VisitorCard> self(this);
  // The service receives "u" followed by the visitor's user id. The result only changes the card's
  // text.
  api_.openOnPhone(QStringLiteral("u") + QString::number(v->visitor.user_id),
                   [self, ticket](const ApiResult<QJsonValue>& r) {
                     if (!self || !ticket.valid()) return;
                     self->say(r.ok ? QStringLiteral("已发到你的手机 ✓") : failureText(r.error));
                   });
}

// One rectangle, the frame's geometry in window coordinates. It is empty while the card is hidden,
// so clicks there pass through.
std::vector<QRectF> VisitorCard::hitRects() const {
  if (!shown()) return {};
  return {QRectF(frame_->geometry())};
}

}  // namespace kv::visitor
