/*
 * Runs the chat quick view in the card. show() clears the card through take(), shows an opening
 * note, stops a walking or fetching pet and asks the API for the recent messages; render() or
 * failed() then rebuilds the card from the answer. Every asynchronous callback holds a QPointer to
 * this object and compares chatNotice_ with the entry it started from, so an answer for a chat
 * that was closed or replaced is dropped. chatNotice_ and chatTarget_ last until closed(), while
 * the widget pointers start afresh on each take(). A successful reply or hand-off to the phone
 * closes the entry's ids and hides the card later through hideLater().
 */
#include "ui/pet-window/chat_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/api/client.h"
#include "ui/pet-window/pet_notices.h"
#include "ui/pet-window/pet_views.h"
#include "ui/pet-window/pet_window.h"
#include "ui/views/card_builder.h"
#include "ui/views/emoji.h"
#include "ui/views/plain_text.h"
#include "ui/views/text_line.h"
#include "ui/views/widget_helpers.h"

namespace kv {

using views::CardBuilder;
using views::TextLine;

// The chips under the messages, in button order; a click puts the phrase in the reply line through
// quickPhrase() and does not send it.
const QStringList ChatCard::kQuick = {QStringLiteral("好的"), QStringLiteral("马上回你"),
                                      QStringLiteral("晚点说"), QStringLiteral("👍")};

ChatCard::ChatCard(PetViews& views, PetWindow& pet, PetNotices& notices, ApiClient& api)
    : views_(views), pet_(pet), notices_(notices), api_(api) {}

// Resetting chatNotice_ makes every callback still in flight fail its comparison with the entry,
// and makes sendReply() return early and phoneChat() only hide the card.
void ChatCard::closed() {
  chatNotice_.reset();
  chatTarget_.clear();
}

// The widget pointers are nulled before the views clear the card, so later code never reaches
// widgets of the old content; composing_ goes false because the new reply line has no composition.
// card_ is replaced only when the views hand a card over, so a null result keeps the previous one.
CardBuilder* ChatCard::take() {
  reply_ = nullptr;
  replyRow_ = nullptr;
  actsRow_ = nullptr;
  replyError_ = nullptr;
  composing_ = false;
  CardBuilder* card = views_.takeCard(*this, QStringLiteral("pcard chat"), PetViews::WIDE_CARD_W);
  if (card) card_ = card;
  return card;
}

void ChatCard::askFocus() { views_.askKeyboard(); }

// The ticket is taken when the delay starts, so the hide after `ms` happens only while this object
// exists and that ticket is still valid.
void ChatCard::hideLater(qint64 ms) {
  const views::CardTicket ticket = views_.cardTicket();
  QPointer<ChatCard> self(this);
  pet_.loop().after(ms, [self, ticket] {
    if (self && ticket.valid()) self->views_.hideCard();
  });
}

// chatNotice_ and chatTarget_ are set before the null-card return, so the chat is remembered even
// when no card could be taken. For a grouped entry the target is the last of its ids, otherwise
// the entry's own id.
void ChatCard::show(const Notice& entry) {
  views_.hideBubble();
  CardBuilder* card = take();
  chatNotice_ = entry;
  chatTarget_ = entry.ids.isEmpty() ? entry.id : entry.ids.last();
  if (!card) return;
  card->header(QStringLiteral("💬"), entry.text, [this] { views_.hideCard(); });
  card->note(QStringLiteral("正在打开…"));
  views_.openCard();
  // While a card is open the pet does not walk.
  const PetMode mode = pet_.state().mode;
  if (mode == PetMode::walk || mode == PetMode::fetch) pet_.startIdle();
  const views::CardTicket ticket = card->ticket();
  QPointer<ChatCard> self(this);
  // The entry is captured by value and compared with chatNotice_ when the answer comes, so a slow
  // answer for an earlier chat cannot draw over a newer one.
  api_.chatRecent(chatTarget_, [self, ticket, entry](const ApiResult<ChatRecent>& r) {
    if (!self || !ticket.valid() || self->chatNotice_ != entry) return;
    // A card hidden while the request ran stays hidden; the answer is not used to reopen it.
    if (!self->views_.cardShown()) return;
    if (r.ok) return self->render(entry, r.value);
    // An error without a message still gets a fixed fallback text.
    self->failed(r.error.message.isEmpty() ? QStringLiteral("暂时打不开") : r.error.message);
  });
}

// Replaces the whole card with the message and a single phone action; actsRow_ is kept so
// failReply() can place its error line under it.
void ChatCard::failed(const QString& message) {
  CardBuilder* card = take();
  if (!card) return;
  card->header({}, message, [this] { views_.hideCard(); });
  actsRow_ = card->actionBar({{QStringLiteral("在手机上打开"), [this] { phoneChat(); }}});
  views_.openCard();
}

// The title falls back to the entry's text when the service sends none. Three layouts follow:
// notification text only when chat.full is false, otherwise the messages (or a note when there are
// none) followed by either the reply row or a note with the phone action.
void ChatCard::render(const Notice& entry, const ChatRecent& chat) {
  CardBuilder* card = take();
  if (!card) return;
  const auto close = [this] { views_.hideCard(); };
  const QString title = chat.title.isEmpty() ? entry.text : chat.title;
  // Without full content the header keeps the entry's text, not the chat title, and the early
  // return skips the message list and reply row.
  if (!chat.full) {
    card->header(QStringLiteral("💬"), entry.text, close);
    card->note(QStringLiteral("在设置里把“提醒内容”改成“完整内容”，就能在电脑上看最近的消息。"));
    actsRow_ = card->actionBar({{QStringLiteral("在手机上打开"), [this] { phoneChat(); }}});
    return views_.openCard();
  }
  card->header(QStringLiteral("💬"), title, close);
  if (chat.messages.empty()) {
    card->note(QStringLiteral("还没有可显示的消息"));
  } else {
    addMessages(*card, chat, title);
  }
  if (chat.can_reply) {
    addReplyRow(*card, title);
  } else {
    card->note(
        QStringLiteral("想在这里直接回？在 App「桌面宠物」里点这台电脑，打开“在电脑上回复聊天”。"));
    actsRow_ = card->actionBar({{QStringLiteral("在手机上打开"), [this] { phoneChat(); }}});
  }
  views_.openCard();
}

// Builds a scroll area of message bubbles, measures the list at the card width and caps the
// visible height at LIST_MAX_H, scrolled to the bottom.
void ChatCard::addMessages(CardBuilder& card, const ChatRecent& chat, const QString& title) {
  constexpr int kWidth = int(PetViews::WIDE_CARD_W);
  auto* area = new QScrollArea(card.frame());
  area->setObjectName(QStringLiteral("msgs"));
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  auto* list = new QWidget(area);
  list->setObjectName(QStringLiteral("msgList"));
  auto* v = new QVBoxLayout(list);
  v->setContentsMargins(10, 4, 10, 4);
  v->setSpacing(5);
  // Bubbles take at most 86% of the width inside the 10-pixel side margins; for example, a width
  // of 300 gives int(280 * 0.86) = 240 pixels.
  const int maxW = int((kWidth - 20) * 0.86);
  for (const ChatMessage& m : chat.messages) {
    auto* b = new QFrame(list);
    views::setClass(b, m.mine ? QStringLiteral("msg mine") : QStringLiteral("msg"));
    b->setMaximumWidth(maxW);
    auto* bv = new QVBoxLayout(b);
    bv->setContentsMargins(8, 4, 8, 4);
    bv->setSpacing(1);
    // A private chat's title is the sender: no name line there.
    if (!m.mine && m.sender != title) {
      auto* who = new TextLine(m.sender, b);
      views::setClass(who, QStringLiteral("who"));
      bv->addWidget(who);
    }
    // Each message text may wrap onto a second line before it is elided.
    auto* t = new TextLine(m.text, b, 2);
    views::setClass(t, QStringLiteral("msgText"));
    bv->addWidget(t);
    // A leading stretch pushes the user's own messages to the right; a trailing stretch keeps the
    // others on the left.
    auto* line = new QHBoxLayout;
    if (m.mine) line->addStretch(1);
    line->addWidget(b);
    if (!m.mine) line->addStretch(1);
    v->addLayout(line);
  }
  area->setWidget(list);
  // Style-sheet fonts and margins apply only after polishing, and the heights measured below
  // depend on them.
  list->ensurePolished();
  for (QWidget* w : list->findChildren<QWidget*>()) w->ensurePolished();
  list->setFixedWidth(kWidth);
  // The two-line TextLines make the layout height-for-width; when it still answers 0 or less, the
  // size hint's height is used instead.
  const int listH =
      v->heightForWidth(kWidth) > 0 ? v->heightForWidth(kWidth) : v->sizeHint().height();
  // The area shows at most LIST_MAX_H pixels, while the list keeps its full height and scrolls
  // inside it.
  area->setFixedHeight(std::min(listH, LIST_MAX_H));
  list->setFixedHeight(listH);
  card.add(area);
  // The newest messages are at the bottom.
  area->verticalScrollBar()->setRange(0, std::max(0, listH - LIST_MAX_H));
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
}

// Adds three rows to the card: the quick-phrase chips, the reply line with its send button, and a
// footer with the phone link.
void ChatCard::addReplyRow(CardBuilder& card, const QString& title) {
  auto* chips = new QFrame(card.frame());
  chips->setObjectName(QStringLiteral("chips"));
  auto* ch = new QHBoxLayout(chips);
  ch->setContentsMargins(10, 6, 10, 2);
  ch->setSpacing(5);
  // Each chip captures its own phrase by value, so every button keeps its text after the loop
  // ends.
  for (const QString& q : kQuick)
    ch->addWidget(
        CardBuilder::button(chips, q, QStringLiteral("chip"), [this, q] { quickPhrase(q); }));
  ch->addStretch(1);
  card.add(chips);
  auto* row = new QFrame(card.frame());
  row->setObjectName(QStringLiteral("replyRow"));
  auto* rh = new QHBoxLayout(row);
  rh->setContentsMargins(10, 4, 10, 4);
  rh->setSpacing(6);
  reply_ = new QLineEdit(row);
  reply_->setObjectName(QStringLiteral("reply-input"));
  // The limit counts UTF-16 code units, so an emoji outside the BMP uses two of the 500.
  reply_->setMaxLength(REPLY_LIMIT);
  reply_->setPlaceholderText(QStringLiteral("回复") + views::plainText(title).left(20) +
                             QStringLiteral("…"));
  reply_->setAttribute(Qt::WA_InputMethodEnabled);
  // The filter tracks input-method composition, asks for keyboard focus on a click and sends on
  // Enter.
  reply_->installEventFilter(this);
  // Only committed text is formatted: a composition in progress keeps its own formats.
  connect(reply_, &QLineEdit::textChanged, reply_, [this, field = reply_.data()] {
    if (!composing_) views::colourEmoji(field);
  });
  rh->addWidget(reply_, 1);
  rh->addWidget(CardBuilder::button(row, QStringLiteral("发送"), QStringLiteral("btn pri"),
                                    [this] { sendReply(); }));
  card.add(row);
  // Recorded so failReply() can insert its error line directly under the reply row.
  replyRow_ = row;
  auto* foot = new QFrame(card.frame());
  foot->setObjectName(QStringLiteral("foot"));
  auto* fh = new QHBoxLayout(foot);
  fh->setContentsMargins(10, 2, 10, 8);
  fh->setSpacing(0);
  fh->addWidget(views::label(foot, QStringLiteral("从电脑发送 · 只能文字和表情 · "),
                             QStringLiteral("chat-note")));
  fh->addWidget(CardBuilder::button(foot, QStringLiteral("在手机上打开"), QStringLiteral("link"),
                                    [this] { phoneChat(); }));
  fh->addStretch(1);
  card.add(foot);
}

// Only fills and focuses the field; the textChanged handler colours any emoji, and the user still
// sends.
void ChatCard::quickPhrase(const QString& phrase) {
  if (!reply_) return;
  reply_->setText(phrase);
  reply_->setFocus();
  askFocus();
}

// The guards block a second send while one is in flight. An empty or whitespace-only reply only
// returns focus to the field.
void ChatCard::sendReply() {
  if (!chatNotice_ || !reply_ || sending_) return;
  const QString text = reply_->text().trimmed();
  if (text.isEmpty()) {
    reply_->setFocus();
    askFocus();
    return;
  }
  sending_ = true;
  // The field stays disabled until the answer comes, so the text cannot change under the request.
  reply_->setEnabled(false);
  pet_.prefs().setMillis(Pref::TouchedAt, double(pet_.loop().wallMs()));
  // A copy of the entry lets the callback tell whether the card still shows the same chat.
  const Notice entry = *chatNotice_;
  QPointer<ChatCard> self(this);
  api_.chatReply(chatTarget_, text, [self, entry, text](const ApiResult<ChatReplyResult>& r) {
    if (!self) return;
    // The field is re-enabled even when the chat has changed meanwhile, so it never stays
    // disabled.
    self->sending_ = false;
    if (self->reply_) self->reply_->setEnabled(true);
    if (self->chatNotice_ != entry) return;
    if (!r.ok) {
      return self->failReply(r.error.message.isEmpty()
                                 ? QStringLiteral("没发出去，可以在手机上打开接着回")
                                 : r.error.message);
    }
    // A request that succeeded can still report that nothing was sent; the service's own text then
    // becomes the error line.
    if (!r.value.sent()) return self->failReply(r.value.text);
    QString quoted = text;
    if (quoted.size() > REPLY_NOTE_UNITS) {
      // Never ends on half of a surrogate pair.
      int n = REPLY_NOTE_UNITS;
      if (quoted.at(n - 1).isHighSurrogate()) --n;
      quoted = quoted.left(n) + QStringLiteral("…");
    }
    if (CardBuilder* card = self->take()) {
      card->header(
          {}, r.value.status == QLatin1String("sent") ? QStringLiteral("已回复 ✓") : r.value.text,
          [s = self.data()] { s->views_.hideCard(); });
      card->note(QStringLiteral("“") + quoted + QStringLiteral("” · 刚刚"));
      self->views_.openCard();
    }
    // The replied entry's ids are closed and the seen state is saved before the pet reacts and the
    // card hides after REPLIED_MS.
    self->notices_.close(entry.ids);
    self->notices_.saveSeen();
    self->pet_.react(QStringLiteral("happy"));
    self->hideLater(REPLIED_MS);
  });
}

// Shows a reply error in the current card. One error line is kept and updated in place; it goes
// under the reply row or, in layouts without one, under the action bar. placeCard() runs because
// the card has grown.
void ChatCard::failReply(const QString& text) {
  if (!card_) return;
  if (!replyError_) {
    replyError_ = new TextLine(text, card_->frame(), 3);
    views::setClass(replyError_, QStringLiteral("chat-note reply-error"));
    card_->insertAfter(replyRow_ ? replyRow_.data() : actsRow_.data(), replyError_);
  } else {
    replyError_->setLine(text);
  }
  views_.placeCard();
}

void ChatCard::phoneChat() {
  // With no chat or no target there is nothing to hand over, so the card only closes.
  if (!chatNotice_ || chatTarget_.isEmpty()) return views_.hideCard();
  const Notice entry = *chatNotice_;
  const views::CardTicket ticket = views_.cardTicket();
  QPointer<ChatCard> self(this);
  api_.openOnPhone(chatTarget_, [self, entry, ticket](const ApiResult<QJsonValue>& r) {
    if (!self) return;
    if (!r.ok) {
      // A failure is shown only while the ticket is still valid.
      if (ticket.valid()) self->failReply(r.error.message);
      return;
    }
    // The entry is closed on success even when the card has gone, since the hand-off itself
    // worked.
    self->notices_.close(entry.ids);
    if (!ticket.valid()) return;
    if (CardBuilder* card = self->take()) {
      // This confirmation header has no close action; hideLater() removes it after SENT_MS.
      card->header({}, QStringLiteral("已发到你的手机 ✓"));
      self->views_.openCard();
    }
    self->hideLater(SENT_MS);
  });
}

bool ChatCard::eventFilter(QObject* watched, QEvent* e) {
  if (watched == reply_) {
    if (e->type() == QEvent::InputMethod) {
      // A non-empty preedit means the input method is composing; an empty one, as in a commit,
      // ends the composition.
      composing_ = !static_cast<QInputMethodEvent*>(e)->preeditString().isEmpty();
    } else if (e->type() == QEvent::MouseButtonPress) {
      askFocus();
    } else if (e->type() == QEvent::KeyPress) {
      auto* ke = static_cast<QKeyEvent*>(e);
      // During composition Enter belongs to the input method and goes through; otherwise it sends,
      // and returning true stops the line edit from handling it too.
      if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && !composing_) {
        sendReply();
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, e);
}

}  // namespace kv
