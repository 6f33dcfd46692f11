// The card: the notice list with its actions, and the chat quick view.
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/notices.h"
#include "ui/pet-window/pet_bubbles.h"
#include "ui/pet-window/pet_notices.h"
#include "ui/pet-window/pet_perch.h"
#include "ui/pet-window/pet_window.h"

namespace kv {

QString categoryIcon(const QString& category);
QFont viewFont(QFont base);
QFont emojiFont(QFont base);

namespace {

using views::TextLine;

// A card row that reports a click anywhere on it outside its own buttons.
class Row final : public QFrame {
 public:
  // The pointing cursor marks the whole row as clickable. `click_` may be empty, as for the pet
  // status rows built by `showCard`, and then releases do nothing.
  Row(std::function<void()> click, QWidget* parent) : QFrame(parent), click_(std::move(click)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Acts on release, and only while the pointer is still inside the row, so pressing and dragging
  // off the row cancels the click. Buttons in the row accept their own mouse events, and the icon
  // label is transparent to them, so those clicks never reach here.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && click_)
      click_();
  }

 private:
  std::function<void()> click_;
};

// The "class" property feeds the stylesheet's selectors. NoFocus keeps a click from pulling
// keyboard focus away from the reply field. An empty `click` is allowed and makes the button
// inert.
QPushButton* button(const QString& text, const QString& cls, QWidget* parent,
                    std::function<void()> click) {
  auto* b = new QPushButton(text, parent);
  b->setProperty("class", cls);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::NoFocus);
  QObject::connect(b, &QPushButton::clicked, b, [click = std::move(click)] {
    if (click) click();
  });
  return b;
}

// Rounds half away from zero before printing, e.g. 72.5 gives "73" and 3.4 gives "3"; used for the
// level and the four stat values.
QString number(double v) { return QString::number(std::llround(v)); }

}  // namespace

// False before the card is first built, after the window deletes it (the QPointer turns null) and
// while it is hidden.
bool PetBubbles::cardShown() const { return card_ && !card_->isHidden(); }

QString PetBubbles::cardClass() const {
  return card_ ? card_->property("class").toString() : QString();
}

// Bumps the serial first, even when there is no window, so every callback that captured the old
// serial drops itself. The frame, its shadow and layout are built once and reused. Each later call
// empties it and restyles it for `cls`.
void PetBubbles::clearCard(const QString& cls) {
  ++cardSerial_;
  QWidget* win = pet_.window();
  if (!win) return;
  if (!card_) {
    card_ = new QFrame(win);
    card_->setObjectName(QStringLiteral("card"));
    card_->setFont(viewFont(win->font()));
    auto* shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 60));
    card_->setGraphicsEffect(shadow);
    cardLayout_ = new QVBoxLayout(card_);
    cardLayout_->setContentsMargins(0, 0, 0, 0);
    cardLayout_->setSpacing(0);
    card_->hide();
  }
  // Rebuilt hidden: shown again, the new children are laid out at once.
  card_->hide();
  card_->setProperty("class", cls);
  // Changing a dynamic property does not restyle a widget by itself; unpolish then polish makes
  // the stylesheet match the new class.
  card_->style()->unpolish(card_);
  card_->style()->polish(card_);
  // Children are hidden now and deleted only when control returns to the event loop. A row's own
  // click can land here (a chat row calls `showChat`), and deleting that row at once would destroy
  // it inside its own mouse handler.
  while (QLayoutItem* item = cardLayout_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater(), item->widget()->hide();
    delete item;
  }
  // These pointed into the old content. Clearing them keeps `sendReply`, `quickPhrase` and
  // `failReply` from touching widgets that are about to be deleted before their QPointers turn
  // null.
  reply_ = nullptr;
  replyRow_ = nullptr;
  actsRow_ = nullptr;
  replyError_ = nullptr;
  composing_ = false;
  // More than one space-separated class word means wide, e.g. "pcard chat" gives 250 px and
  // "pcard" gives 230 px. `actionBar` and `placeCard` depend on this width being set before
  // content is added.
  const bool wide = cls.split(' ').size() > 1;
  card_->setFixedWidth(int(wide ? WIDE_CARD_W : CARD_W));
}

// Raising keeps the card above its sibling widgets. `placeCard` then sizes it to the new children
// and positions it, and `changed()` follows every show.
void PetBubbles::openCard() {
  if (!card_) return;
  card_->show();
  card_->raise();
  placeCard();
  changed();
}

// The cross closes the card. `flashHeader` and the phone confirmation pass `cross = false` because
// those views close on their own timer.
QWidget* PetBubbles::header(const QString& icon, const QString& title, bool cross) {
  auto* hd = new QFrame(card_);
  hd->setObjectName(QStringLiteral("hd"));
  auto* row = new QHBoxLayout(hd);
  row->setContentsMargins(12, 8, 8, 4);
  row->setSpacing(6);
  if (!icon.isEmpty()) {
    auto* ic = new QLabel(icon, hd);
    ic->setObjectName(QStringLiteral("hdIcon"));
    ic->setFont(emojiFont(ic->font()));
    ic->setTextFormat(Qt::PlainText);
    row->addWidget(ic);
  }
  auto* t = new TextLine(title, hd);
  t->setObjectName(QStringLiteral("hdTitle"));
  row->addWidget(t, 1);
  if (cross) {
    auto* x = button(QStringLiteral("✕"), QStringLiteral("x"), hd, [this] { hideCard(); });
    x->setObjectName(QStringLiteral("x"));
    row->addWidget(x);
  }
  cardLayout_->addWidget(hd);
  return hd;
}

// `sub` is tested with `isNull`, not `isEmpty`: a default QString leaves out the second line,
// while an empty string still adds one. The web button appears only for a non-empty URL, which
// `showCard` passes only when `officialWeb` accepts it.
void PetBubbles::addRow(const QString& iconCls, const QString& icon, const QString& text,
                        const QString& sub, std::function<void()> click, const QString& webUrl) {
  auto* r = new Row(std::move(click), card_);
  r->setProperty("class", QStringLiteral("row"));
  auto* h = new QHBoxLayout(r);
  h->setContentsMargins(12, 2, 10, 2);
  h->setSpacing(8);
  auto* ic = new QLabel(icon, r);
  ic->setTextFormat(Qt::PlainText);
  ic->setProperty("class", QStringLiteral("rico ") + iconCls);
  ic->setAlignment(Qt::AlignCenter);
  ic->setFixedSize(22, 22);
  ic->setFont(emojiFont(ic->font()));
  ic->setAttribute(Qt::WA_TransparentForMouseEvents);
  h->addWidget(ic, 0, Qt::AlignVCenter);
  auto* col = new QVBoxLayout;
  col->setSpacing(1);
  auto* t = new TextLine(text, r);
  t->setProperty("class", QStringLiteral("rowText"));
  col->addWidget(t);
  if (!sub.isNull()) {
    auto* s = new TextLine(sub, r, 2);
    s->setProperty("class", QStringLiteral("rowSub"));
    col->addWidget(s);
  }
  h->addLayout(col, 1);
  if (!webUrl.isEmpty()) {
    h->addWidget(button(QStringLiteral("网页"), QStringLiteral("web"), r,
                        [this, webUrl] { openWeb(webUrl); }),
                 0, Qt::AlignVCenter);
  }
  cardLayout_->addWidget(r);
}

// The first button gets the primary class. `need` adds each button's polished size hint plus the
// row spacing, so the width test below counts stylesheet fonts and padding. Remembered in
// `actsRow_` so `failReply` can place an error under it.
QWidget* PetBubbles::actionBar(
    const std::vector<std::pair<QString, std::function<void()>>>& buttons, const QString& ghost,
    std::function<void()> ghostClick) {
  auto* bar = new QFrame(card_);
  bar->setObjectName(QStringLiteral("acts"));
  auto* v = new QVBoxLayout(bar);
  v->setContentsMargins(10, 6, 10, 6);
  v->setSpacing(2);
  auto* h = new QHBoxLayout;
  h->setSpacing(5);
  v->addLayout(h);
  bool first = true;
  int need = 0;
  for (const auto& [text, click] : buttons) {
    auto* b = button(text, first ? QStringLiteral("btn pri") : QStringLiteral("btn"), bar, click);
    b->ensurePolished();
    need += b->sizeHint().width() + h->spacing();
    h->addWidget(b);
    first = false;
  }
  h->addStretch(1);
  // Example: buttons of 80 and 64 px give 80+5+64+5 = 154, and a 70 px ghost makes 224. That is
  // more than 230 − 20 = 210 on a narrow card, so the ghost goes to its own right-aligned line.
  if (!ghost.isEmpty()) {
    auto* g = button(ghost, QStringLiteral("btn ghost"), bar, ghostClick);
    g->ensurePolished();
    need += g->sizeHint().width();
    // Larger fonts would push it out of the card: then it takes a line of its own.
    if (need > card_->width() - 20) {
      auto* line = new QHBoxLayout;
      line->addStretch(1);
      line->addWidget(g);
      v->addLayout(line);
    } else {
      h->addWidget(g);
    }
  }
  cardLayout_->addWidget(bar);
  actsRow_ = bar;
  return bar;
}

// Wraps up to three lines and elides the last one.
QWidget* PetBubbles::note(const QString& text, const QString& cls) {
  auto* n = new TextLine(text, card_, 3);
  n->setProperty("class", cls);
  cardLayout_->addWidget(n);
  return n;
}

// At most CARD_ROWS entries become rows, e.g. 9 pending give 6 rows, but `cardEntries_` keeps all
// of them. Without a window the state is still reset but nothing is shown. The title is the pet's
// name with its rounded level, or a fixed title when there is no pet.
void PetBubbles::showCard(const std::vector<Notice>& entries) {
  hideBubble();
  clearCard(QStringLiteral("pcard"));
  chatNotice_.reset();
  cardEntries_ = entries;
  if (!card_) return;
  const auto& pet = pet_.state().pet;
  header({}, pet ? pet->name + QStringLiteral(" · Lv ") + number(pet->level)
                 : QStringLiteral("桌面宠物"));
  const int n = std::min<int>(int(entries.size()), CARD_ROWS);
  for (int i = 0; i < n; ++i) {
    // Copied and captured by value, so a later click acts on the entry as it was when the row was
    // built.
    const Notice e = entries[size_t(i)];
    const QString sub = e.category_name + QStringLiteral(" · ") + timeText(e.created_at);
    addRow(
        QStringLiteral("cat-") + e.category, categoryIcon(e.category), e.text, sub,
        [this, e] {
          // Chat entries open the quick view in place of the card; every other category is sent to
          // the phone.
          if (e.category == QLatin1String("chat")) return showChat(e);
          openEntryOnPhone(e);
        },
        officialWeb(e.web) ? e.web : QString());
  }
  // The empty state shows one row without a click. With a pet, it shows the status text (or the
  // emotion's name when that text is empty) and four rounded stats separated by U+3000. Without a
  // pet, it shows an adoption row. Here the primary button only closes the card.
  if (entries.empty()) {
    if (pet) {
      const QString status = !pet->status_text.isEmpty() ? pet->status_text : pet->emotion.name;
      const QChar gap(0x3000);
      addRow(QStringLiteral("cat-pet"), QStringLiteral("🐕"), status,
             QStringLiteral("饱食 ") + number(pet->state.satiety) + gap + QStringLiteral("心情 ") +
                 number(pet->state.mood) + gap + QStringLiteral("清洁 ") +
                 number(pet->state.cleanliness) + gap + QStringLiteral("精力 ") +
                 number(pet->state.energy),
             {});
    } else {
      addRow(QStringLiteral("cat-pet"), QStringLiteral("🏠"), QStringLiteral("还没有电子宠物"),
             QStringLiteral("去 App 小窝领养后，它会自动来到桌面"), {});
    }
    actionBar({{QStringLiteral("在手机上照顾"), [this] { hideCard(); }}},
              QStringLiteral("勿扰 1 小时"), [this] { dndHour(); });
  } else {
    // Reads the pending list when clicked, not when built, and sends its first entry, which may
    // differ from the first row shown.
    actionBar({{QStringLiteral("在手机上打开"),
                [this] {
                  const auto pending = notices_.pending();
                  if (!pending.empty()) openEntryOnPhone(pending.front());
                }},
               {QStringLiteral("全部已读"), [this] { readAll(); }}},
              QStringLiteral("勿扰 1 小时"), [this] { dndHour(); });
  }
  openCard();
}

// The layout is activated so the size hints include the children just added. Height takes the
// largest of three measures because wrapping TextLines report their height only through
// heightForWidth. `bottom` is the card's bottom edge above the window's bottom. It is normally
// boxH + CARD_GAP, clamped to [EDGE, winH − ch − EDGE]: boxH 120, winH 300, ch 200 gives min(132,
// 96) = 96.
void PetBubbles::placeCard() {
  if (!cardShown()) return;
  card_->layout()->activate();
  const int h = std::max({card_->sizeHint().height(), card_->minimumSizeHint().height(),
                          card_->heightForWidth(card_->width())});
  card_->resize(card_->width(), h);
  const double ch = card_->height();
  const double winH = pet_.clientH();
  double bottom = std::max(EDGE, std::min(pet_.boxH() + CARD_GAP, winH - ch - EDGE));
  const auto& s = pet_.state();
  // `room` is the largest bottom that keeps the card's top at least EDGE below `area.y`, from winY
  // + winH − bottom − ch ≥ area.y + EDGE. When even EDGE does not fit, the perch is paused for a
  // minute and the pet falls instead of the card being squeezed.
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
  // Centred horizontally and rounded to whole pixels. Moving only on a real change avoids needless
  // move events.
  const QPoint at(int(std::round((pet_.clientW() - card_->width()) / 2)),
                  int(std::round(winH - bottom - ch)));
  if (card_->pos() != at) card_->move(at);
  changed();
}

// Forgets the chat and bumps the serial, so pending answers and timers drop themselves even when
// the card was never built. The class goes back to plain "pcard" only when it differs. `changed()`
// runs only when the card was actually visible, so repeated calls report nothing.
void PetBubbles::hideCard() {
  chatNotice_.reset();
  chatTarget_.clear();
  ++cardSerial_;
  if (!card_) return;
  if (card_->property("class").toString() != QLatin1String("pcard")) {
    card_->setProperty("class", QStringLiteral("pcard"));
    card_->style()->unpolish(card_);
    card_->style()->polish(card_);
  }
  if (!card_->isHidden()) {
    card_->hide();
    changed();
  }
}

// Captures the current serial and chat. The timer hides the card only if nothing rebuilt or hid it
// meanwhile, and with `chatOnly` only if the same chat notice is still current. The QPointer lets
// the timer outlive this object.
void PetBubbles::hideCardLater(qint64 ms, bool chatOnly) {
  const quint64 serial = cardSerial_;
  const std::optional<Notice> chat = chatNotice_;
  QPointer<PetBubbles> self(this);
  loop_.after(ms, [self, serial, chat, chatOnly] {
    if (!self || self->cardSerial_ != serial) return;
    if (chatOnly && self->chatNotice_ != chat) return;
    self->hideCard();
  });
}

// Keeps the current class, and so the current width, and carries the chat notice over. The closing
// timer is scheduled after `clearCard`, so it captures the new serial and a later rebuild cancels
// it.
void PetBubbles::flashHeader(const QString& text, qint64 hideAfter, QStringList closeIds) {
  const std::optional<Notice> chat = chatNotice_;
  clearCard(cardClass());
  chatNotice_ = chat;
  header({}, text, false);
  openCard();
  notices_.close(closeIds);
  hideCardLater(hideAfter, false);
}

// A successful open hides the card only if it is still the same content. A failure always shows a
// hint bubble for URL_FAIL_MS.
void PetBubbles::openWeb(const QString& url) {
  const quint64 serial = cardSerial_;
  QPointer<PetBubbles> self(this);
  pet_.native().openUrl(url, [self, serial](const CallResult& r) {
    if (!self) return;
    if (r.ok) {
      if (self->cardSerial_ == serial) self->hideCard();
    } else {
      self->showHint(QStringLiteral("打不开这个网页"), URL_FAIL_MS);
    }
  });
}

// Marks every open id in the whole queue, not only the rows shown, and hides the card only if it
// was not rebuilt while waiting.
void PetBubbles::readAll() {
  const QStringList ids = notices::openIds(notices_.queue());
  const quint64 serial = cardSerial_;
  QPointer<PetBubbles> self(this);
  // The service learns of reads elsewhere too: the desktop closes them whatever it answers.
  api_.ack(ids, QStringLiteral("read"), [self, ids, serial](const ApiResult<QJsonValue>&) {
    if (!self) return;
    self->notices_.close(ids);
    if (self->cardSerial_ == serial) self->hideCard();
  });
}

// A grouped entry is opened by its last id, a single entry by its own id. If the card changed
// while waiting, success still closes the entry's notices but shows nothing. Otherwise success
// flashes a confirmation and closes them, and failure flashes the service's message and closes
// nothing.
void PetBubbles::openEntryOnPhone(const Notice& entry) {
  const QString target = entry.ids.isEmpty() ? entry.id : entry.ids.last();
  const quint64 serial = cardSerial_;
  QPointer<PetBubbles> self(this);
  api_.openOnPhone(target, [self, serial, entry](const ApiResult<QJsonValue>& r) {
    if (!self || self->cardSerial_ != serial) {
      if (self && r.ok) self->notices_.close(entry.ids);
      return;
    }
    if (r.ok) {
      self->flashHeader(QStringLiteral("已发到你的手机 ✓"), SENT_MS, entry.ids);
    } else {
      self->flashHeader(r.error.message, SEND_FAIL_MS, {});
    }
  });
}

// Emits the absolute wall-clock end of the pause, 3,600,000 ms after now, then closes the card.
void PetBubbles::dndHour() {
  emit dndAsked(double(loop_.wallMs() + 3600 * 1000));
  hideCard();
}

void PetBubbles::askFocus() { pet_.native().petFocus(); }

// --- Chat quick view.

void PetBubbles::showChat(const Notice& entry) {
  // Switches to the wide chat card, remembers the notice and its target id (the last grouped id,
  // else the entry's id), and shows a loading note. A walking or fetching pet is made idle. The
  // answer is dropped if the card was rebuilt or hidden, another chat became current, or the card
  // is no longer shown. An empty error message is replaced with a generic one.
  hideBubble();
  clearCard(QStringLiteral("pcard chat"));
  chatNotice_ = entry;
  chatTarget_ = entry.ids.isEmpty() ? entry.id : entry.ids.last();
  if (!card_) return;
  header(QStringLiteral("💬"), entry.text);
  note(QStringLiteral("正在打开…"));
  openCard();
  const PetMode mode = pet_.state().mode;
  if (mode == PetMode::walk || mode == PetMode::fetch) pet_.startIdle();
  const quint64 serial = cardSerial_;
  QPointer<PetBubbles> self(this);
  api_.chatRecent(chatTarget_, [self, serial, entry](const ApiResult<ChatRecent>& r) {
    if (!self || self->cardSerial_ != serial || self->chatNotice_ != entry) return;
    if (!self->cardShown()) return;
    if (r.ok) return self->renderChat(entry, r.value);
    self->chatFailed(r.error.message.isEmpty() ? QStringLiteral("暂时打不开") : r.error.message);
  });
}

// Rebuilds the card as an error view with the chat notice and target carried over, leaving opening
// on the phone as the only action.
void PetBubbles::chatFailed(const QString& message) {
  const std::optional<Notice> chat = chatNotice_;
  const QString target = chatTarget_;
  clearCard(QStringLiteral("pcard chat"));
  chatNotice_ = chat;
  chatTarget_ = target;
  header({}, message);
  actionBar({{QStringLiteral("在手机上打开"), [this] { phoneChat(); }}});
  openCard();
}

// When `chat.full` is false, only an explanation and a phone button are shown. The header uses the
// chat's own title when present, otherwise the notice text.
void PetBubbles::renderChat(const Notice& entry, const ChatRecent& chat) {
  const QString target = chatTarget_;
  clearCard(QStringLiteral("pcard chat"));
  chatNotice_ = entry;
  chatTarget_ = target;
  const QString title = chat.title.isEmpty() ? entry.text : chat.title;
  if (!chat.full) {
    header(QStringLiteral("💬"), entry.text);
    note(QStringLiteral("在设置里把“提醒内容”改成“完整内容”，就能在电脑上看最近的消息。"));
    actionBar({{QStringLiteral("在手机上打开"), [this] { phoneChat(); }}});
    return openCard();
  }
  header(QStringLiteral("💬"), title);
  if (chat.messages.empty()) {
    note(QStringLiteral("还没有可显示的消息"));
  } else {
    auto* area = new QScrollArea(card_);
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
    // Each bubble is at most (250 − 20) × 0.86 = 197.8, truncated to 197 px. Stretch on the far
    // side puts the user's own messages on the right and the others on the left. Sender names
    // appear only on others' messages whose sender differs from the chat title.
    const int maxW = int((WIDE_CARD_W - 20) * 0.86);
    for (const ChatMessage& m : chat.messages) {
      auto* b = new QFrame(list);
      b->setProperty("class", m.mine ? QStringLiteral("msg mine") : QStringLiteral("msg"));
      b->setMaximumWidth(maxW);
      auto* bv = new QVBoxLayout(b);
      bv->setContentsMargins(8, 4, 8, 4);
      bv->setSpacing(1);
      if (!m.mine && m.sender != title) {
        auto* who = new TextLine(m.sender, b);
        who->setProperty("class", QStringLiteral("who"));
        bv->addWidget(who);
      }
      auto* t = new TextLine(m.text, b, 2);
      t->setProperty("class", QStringLiteral("msgText"));
      bv->addWidget(t);
      auto* line = new QHBoxLayout;
      if (m.mine) line->addStretch(1);
      line->addWidget(b);
      if (!m.mine) line->addStretch(1);
      v->addLayout(line);
    }
    area->setWidget(list);
    // Polishing every child first makes the height below use stylesheet fonts and margins. The
    // list height comes from heightForWidth when the layout gives one, else from its size hint.
    // The view is capped at CHAT_LIST_MAX_H, e.g. listH 180 gives a 104 px view with a scroll
    // range of 0..76, set to 76.
    list->ensurePolished();
    for (QWidget* w : list->findChildren<QWidget*>()) w->ensurePolished();
    list->setFixedWidth(int(WIDE_CARD_W));
    const int listH = v->heightForWidth(int(WIDE_CARD_W)) > 0 ? v->heightForWidth(int(WIDE_CARD_W))
                                                              : v->sizeHint().height();
    area->setFixedHeight(std::min(listH, CHAT_LIST_MAX_H));
    list->setFixedHeight(listH);
    cardLayout_->addWidget(area);
    // The newest messages are at the bottom.
    area->verticalScrollBar()->setRange(0, std::max(0, listH - CHAT_LIST_MAX_H));
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  }
  // Replies are limited to REPLY_LIMIT UTF-16 units. The placeholder quotes the first 20 units of
  // the plain title. The event filter is installed on the field, and emoji colouring runs only
  // while `composing_` is false.
  if (chat.can_reply) {
    auto* chips = new QFrame(card_);
    chips->setObjectName(QStringLiteral("chips"));
    auto* ch = new QHBoxLayout(chips);
    ch->setContentsMargins(10, 6, 10, 2);
    ch->setSpacing(5);
    for (const QString& q : kQuick)
      ch->addWidget(button(q, QStringLiteral("chip"), chips, [this, q] { quickPhrase(q); }));
    ch->addStretch(1);
    cardLayout_->addWidget(chips);
    auto* row = new QFrame(card_);
    row->setObjectName(QStringLiteral("replyRow"));
    auto* rh = new QHBoxLayout(row);
    rh->setContentsMargins(10, 4, 10, 4);
    rh->setSpacing(6);
    reply_ = new QLineEdit(row);
    reply_->setObjectName(QStringLiteral("reply-input"));
    reply_->setMaxLength(REPLY_LIMIT);
    reply_->setPlaceholderText(QStringLiteral("回复") + views::plain(title).left(20) +
                               QStringLiteral("…"));
    reply_->setAttribute(Qt::WA_InputMethodEnabled);
    reply_->installEventFilter(this);
    // Only committed text is formatted: a composition in progress keeps its own formats.
    connect(reply_, &QLineEdit::textChanged, reply_, [this, field = reply_.data()] {
      if (!composing_) views::colourEmoji(field);
    });
    rh->addWidget(reply_, 1);
    rh->addWidget(
        button(QStringLiteral("发送"), QStringLiteral("btn pri"), row, [this] { sendReply(); }));
    cardLayout_->addWidget(row);
    replyRow_ = row;
    auto* foot = new QFrame(card_);
    foot->setObjectName(QStringLiteral("foot"));
    auto* fh = new QHBoxLayout(foot);
    fh->setContentsMargins(10, 2, 10, 8);
    fh->setSpacing(0);
    auto* fn = new QLabel(QStringLiteral("从电脑发送 · 只能文字和表情 · "), foot);
    fn->setProperty("class", QStringLiteral("chat-note"));
    fh->addWidget(fn);
    auto* link = button(QStringLiteral("在手机上打开"), QStringLiteral("link"), foot,
                        [this] { phoneChat(); });
    fh->addWidget(link);
    fh->addStretch(1);
    cardLayout_->addWidget(foot);
  } else {
    note(
        QStringLiteral("想在这里直接回？在 App「桌面宠物」里点这台电脑，打开“在电脑上回复聊天”。"));
    actionBar({{QStringLiteral("在手机上打开"), [this] { phoneChat(); }}});
  }
  openCard();
}

// Replaces, rather than appends to, the field's text and focuses the field and the window for
// editing. Nothing is sent.
void PetBubbles::quickPhrase(const QString& phrase) {
  if (!reply_) return;
  reply_->setText(phrase);
  reply_->setFocus();
  askFocus();
}

// Ignored without a chat or field, or while a send is in flight. Blank text only refocuses the
// field. The field stays disabled until the answer arrives, and the callback always clears
// `sending_` and re-enables it, even when another chat has become current.
void PetBubbles::sendReply() {
  if (!chatNotice_ || !reply_ || sending_) return;
  const QString text = reply_->text().trimmed();
  if (text.isEmpty()) {
    reply_->setFocus();
    askFocus();
    return;
  }
  sending_ = true;
  reply_->setEnabled(false);
  pet_.prefs().setMillis(Pref::TouchedAt, double(loop_.wallMs()));
  const Notice entry = *chatNotice_;
  QPointer<PetBubbles> self(this);
  api_.chatReply(chatTarget_, text, [self, entry, text](const ApiResult<ChatReplyResult>& r) {
    if (!self) return;
    self->sending_ = false;
    if (self->reply_) self->reply_->setEnabled(true);
    if (self->chatNotice_ != entry) return;
    if (!r.ok) {
      return self->failReply(r.error.message.isEmpty()
                                 ? QStringLiteral("没发出去，可以在手机上打开接着回")
                                 : r.error.message);
    }
    // A transport failure and a refusal by the service both go to `failReply`. A refusal carries
    // the service's own text.
    if (!r.value.sent()) return self->failReply(r.value.text);
    // The quote keeps 30 units. If unit 30 is a high surrogate it keeps 29, so a 40-unit text
    // becomes its first 30 or 29 units plus an ellipsis. On success the chat's notices close, seen
    // state is saved, the pet reacts and the card closes after REPLIED_MS if the same chat is
    // still shown.
    QString quoted = text;
    if (quoted.size() > REPLY_NOTE_UNITS) {
      // Never ends on half of a surrogate pair.
      int n = REPLY_NOTE_UNITS;
      if (quoted.at(n - 1).isHighSurrogate()) --n;
      quoted = quoted.left(n) + QStringLiteral("…");
    }
    self->clearCard(QStringLiteral("pcard chat"));
    self->chatNotice_ = entry;
    self->header(
        {}, r.value.status == QLatin1String("sent") ? QStringLiteral("已回复 ✓") : r.value.text);
    self->note(QStringLiteral("“") + quoted + QStringLiteral("” · 刚刚"));
    self->openCard();
    self->notices_.close(entry.ids);
    self->notices_.saveSeen();
    self->pet_.react(QStringLiteral("happy"));
    self->hideCardLater(REPLIED_MS, true);
  });
}

// The first error is inserted below the reply row, else below the action row, else at the end.
// Later errors rewrite that label in place. `show()` is needed because a child added to an already
// visible card stays hidden, and `placeCard` then grows the card to fit.
void PetBubbles::failReply(const QString& text) {
  if (!card_) return;
  if (!replyError_) {
    auto* n = new TextLine(text, card_, 3);
    n->setProperty("class", QStringLiteral("chat-note reply-error"));
    QWidget* after = replyRow_ ? replyRow_.data() : actsRow_.data();
    const int at = after ? cardLayout_->indexOf(after) + 1 : cardLayout_->count();
    cardLayout_->insertWidget(at, n);
    n->show();
    replyError_ = n;
  } else {
    static_cast<TextLine*>(replyError_.data())->setLine(text);
  }
  placeCard();
}

// Without a chat or target this only closes the card. A failure is shown only on the unchanged
// card. Success closes the chat's notices even if the card changed, then shows a confirmation
// without a cross that closes after SENT_MS while the same chat is current.
void PetBubbles::phoneChat() {
  if (!chatNotice_ || chatTarget_.isEmpty()) return hideCard();
  const Notice entry = *chatNotice_;
  const quint64 serial = cardSerial_;
  QPointer<PetBubbles> self(this);
  api_.openOnPhone(chatTarget_, [self, entry, serial](const ApiResult<QJsonValue>& r) {
    if (!self) return;
    if (!r.ok) {
      if (self->cardSerial_ == serial) self->failReply(r.error.message);
      return;
    }
    self->notices_.close(entry.ids);
    if (self->cardSerial_ != serial) return;
    self->clearCard(QStringLiteral("pcard chat"));
    self->chatNotice_ = entry;
    self->header({}, QStringLiteral("已发到你的手机 ✓"), false);
    self->openCard();
    self->hideCardLater(SENT_MS, true);
  });
}

}  // namespace kv
