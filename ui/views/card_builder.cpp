/*
 * Builds a card's content into a QFrame through one zero-margin vertical layout, each part
 * appended below the last: header, rows, action bar, notes and parts the caller made. clear()
 * empties the layout and hides the frame, so content is always rebuilt from scratch after it. A
 * shared generation counter, raised by clear() and retire(), lets tickets held by pending answers
 * tell whether the card changed since they were taken. Every button goes through the static
 * button() helper, so all share the tab focus policy and connect their click with the button as
 * context.
 */
#include "ui/views/card_builder.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/views/emoji.h"
#include "ui/views/text_line.h"
#include "ui/views/widget_helpers.h"

namespace kv::views {

// The weak pointer expires once the builder owning the counter is destroyed; otherwise the ticket
// passes only while the counter still holds the value it was taken at: taken at 3, one clear()
// makes it 4 and the ticket fails.
bool CardTicket::valid() const {
  const auto generation = generation_.lock();
  return generation && *generation == at_;
}

CardBuilder::CardBuilder(QFrame* frame) : frame_(frame), layout_(new QVBoxLayout(frame)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
}

void CardBuilder::clear(const QString& cls, int width) {
  retire();
  // Rebuilt hidden: shown again, the new children are laid out at once.
  frame_->hide();
  setClass(frame_, cls);
  frame_->setAccessibleName({});
  // deleteLater defers destruction to the event loop, so a button whose click led to this rebuild
  // is not destroyed inside its own signal; hiding it removes it from view at once.
  while (QLayoutItem* item = layout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // The width is fixed before any part is added because actionBar() reads frame_->width() to
  // decide where the ghost button goes.
  frame_->setFixedWidth(width);
}

void CardBuilder::retire() { ++*generation_; }

QPushButton* CardBuilder::button(QWidget* parent, const QString& text, const QString& cls,
                                 std::function<void()> click) {
  QPushButton* b = views::button(parent, text, cls);
  // Reached by Tab once the user gave the card the keyboard; a click never moves the focus.
  b->setFocusPolicy(Qt::TabFocus);
  // With the button as the connection's context, the callback is dropped together with the button
  // when the card is rebuilt.
  if (click) QObject::connect(b, &QPushButton::clicked, b, std::move(click));
  return b;
}

QPushButton* CardBuilder::closeCross(QWidget* parent, std::function<void()> close) {
  QPushButton* x = button(parent, QStringLiteral("✕"), QStringLiteral("x"), std::move(close));
  x->setObjectName(QStringLiteral("x"));
  x->setAccessibleName(QStringLiteral("关闭"));
  return x;
}

QWidget* CardBuilder::header(const QString& icon, const QString& title,
                             std::function<void()> close) {
  auto* hd = new QFrame(frame_);
  hd->setObjectName(QStringLiteral("hd"));
  auto* row = new QHBoxLayout(hd);
  row->setContentsMargins(12, 8, 8, 4);
  row->setSpacing(6);
  if (!icon.isEmpty()) {
    QLabel* ic = label(hd, icon, {}, QStringLiteral("hdIcon"));
    ic->setFont(emojiFont(ic->font()));
    row->addWidget(ic);
  }
  auto* t = new TextLine(title, hd);
  t->setObjectName(QStringLiteral("hdTitle"));
  row->addWidget(t, 1);
  // The title becomes the card's accessible name; clear() empties it again for the next content.
  frame_->setAccessibleName(title);
  if (close) row->addWidget(closeCross(hd, std::move(close)));
  layout_->addWidget(hd);
  return hd;
}

Row* CardBuilder::row(const QString& iconCls, const QString& icon, const QString& text,
                      const QString& sub, std::function<void()> click, const CardAction& trailing) {
  auto* r = new Row(frame_);
  setClass(r, QStringLiteral("row"));
  // Only a row with a click becomes pressable; an empty `sub` adds no description.
  if (click) {
    r->setPressable(text);
    if (!sub.isEmpty()) r->setAccessibleDescription(sub);
    QObject::connect(r, &Row::clicked, r, std::move(click));
  }
  auto* h = new QHBoxLayout(r);
  h->setContentsMargins(12, 2, 10, 2);
  h->setSpacing(8);
  QLabel* ic = label(r, icon, QStringLiteral("rico ") + iconCls);
  ic->setAlignment(Qt::AlignCenter);
  ic->setFixedSize(22, 22);
  ic->setFont(emojiFont(ic->font()));
  // The icon lets mouse events through, so a click on it reaches the row.
  ic->setAttribute(Qt::WA_TransparentForMouseEvents);
  h->addWidget(ic, 0, Qt::AlignVCenter);
  auto* col = new QVBoxLayout;
  col->setSpacing(1);
  auto* t = new TextLine(text, r);
  setClass(t, QStringLiteral("rowText"));
  col->addWidget(t);
  // Null and empty differ here: an empty but non-null `sub` still adds an empty second line, a
  // null one adds none.
  if (!sub.isNull()) {
    auto* s = new TextLine(sub, r, 2);
    setClass(s, QStringLiteral("rowSub"));
    col->addWidget(s);
  }
  h->addLayout(col, 1);
  if (!trailing.text.isEmpty())
    h->addWidget(button(r, trailing.text, QStringLiteral("web"), trailing.click), 0,
                 Qt::AlignVCenter);
  layout_->addWidget(r);
  return r;
}

QWidget* CardBuilder::actionBar(const std::vector<CardAction>& buttons, const CardAction& ghost) {
  auto* bar = new QFrame(frame_);
  bar->setObjectName(QStringLiteral("acts"));
  auto* v = new QVBoxLayout(bar);
  v->setContentsMargins(10, 6, 10, 6);
  v->setSpacing(2);
  auto* h = new QHBoxLayout;
  h->setSpacing(5);
  v->addLayout(h);
  bool first = true;
  int need = 0;
  for (const CardAction& a : buttons) {
    QPushButton* b =
        button(bar, a.text, first ? QStringLiteral("btn pri") : QStringLiteral("btn"), a.click);
    // Polishing first applies the style sheet, so the size hint includes its padding and font.
    b->ensurePolished();
    need += b->sizeHint().width() + h->spacing();
    h->addWidget(b);
    first = false;
  }
  h->addStretch(1);
  if (!ghost.text.isEmpty()) {
    QPushButton* g = button(bar, ghost.text, QStringLiteral("btn ghost"), ghost.click);
    g->ensurePolished();
    need += g->sizeHint().width();
    // Larger fonts would push it out of the card: then it takes a line of its own.
    if (need > frame_->width() - 20) {
      auto* line = new QHBoxLayout;
      line->addStretch(1);
      line->addWidget(g);
      v->addLayout(line);
    } else {
      h->addWidget(g);
    }
  }
  layout_->addWidget(bar);
  return bar;
}

TextLine* CardBuilder::note(const QString& text, const QString& cls) {
  auto* n = new TextLine(text, frame_, 3);
  setClass(n, cls);
  layout_->addWidget(n);
  return n;
}

void CardBuilder::add(QWidget* w) { layout_->addWidget(w); }

void CardBuilder::insertAfter(QWidget* after, QWidget* w) {
  const int at = after ? layout_->indexOf(after) : -1;
  // indexOf gives -1 for a null or foreign `after`, which appends at the end.
  layout_->insertWidget(at < 0 ? layout_->count() : at + 1, w);
  // A child added to a frame that is already visible stays hidden until shown explicitly.
  w->show();
}

}  // namespace kv::views
