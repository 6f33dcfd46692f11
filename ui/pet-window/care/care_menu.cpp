/*
 * Builds the interaction menu into the card that PetViews hands out. show() hides any bubble, asks
 * for the card, and adds a header whose cross closes it, the item grid and an optional tip, then
 * opens the card with the keyboard. grid() makes one pressable row per entry and packs the rows
 * two to a line. Each row's click closes the card before emitting picked, so a listener always
 * finds the card already gone.
 */
#include "ui/pet-window/care/care_menu.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "ui/pet-window/pet_views.h"
#include "ui/views/card_builder.h"
#include "ui/views/emoji.h"
#include "ui/views/text_line.h"
#include "ui/views/widget_helpers.h"

namespace kv {

namespace {
constexpr int kGap = 4, kPad = 8;
constexpr int kIconW = 16, kIconGap = 6;
}  // namespace

CareMenu::CareMenu(PetViews& views) : views_(views) {}

void CareMenu::show(const QString& title, const std::vector<care::MenuEntry>& items,
                    const QString& tip) {
  views_.hideBubble();
  views::CardBuilder* card = views_.takeCard(*this, QStringLiteral("pcard"), PetViews::CARD_W);
  // The bubble is hidden whatever happens here; when takeCard gives no card, no menu appears.
  if (!card) return;
  card->header({}, title, [this] { views_.hideCard(); });
  card->add(grid(card->frame(), items));
  if (!tip.isEmpty())
    card->note(tip, QStringLiteral("mtip"))->setObjectName(QStringLiteral("mtip"));
  // Opened by the user's double tap or secondary click: the card takes the keyboard.
  views_.openCard(PetViews::Keyboard::take);
}

QWidget* CareMenu::grid(QWidget* parent, const std::vector<care::MenuEntry>& items) {
  auto* menu = new QFrame(parent);
  menu->setObjectName(QStringLiteral("menu"));
  views::setClass(menu, QStringLiteral("menu"));
  auto* g = new QGridLayout(menu);
  g->setContentsMargins(kPad, kPad, kPad, kPad);
  g->setSpacing(kGap);
  // Equal stretch on both columns gives each narrow item half the grid's width.
  g->setColumnStretch(0, 1);
  g->setColumnStretch(1, 1);
  int row = 0, col = 0;
  for (const care::MenuEntry& e : items) {
    auto* mi = new views::Row(menu);
    mi->setObjectName(QStringLiteral("mi-") + care::itemName(e.item));
    views::setClass(mi, e.wide ? QStringLiteral("mi wide") : QStringLiteral("mi"));
    mi->setAttribute(Qt::WA_Hover);
    mi->setCursor(Qt::PointingHandCursor);
    mi->setPressable(e.label);
    auto* h = new QHBoxLayout(mi);
    h->setContentsMargins(8, 6, 8, 6);
    h->setSpacing(kIconGap);
    QLabel* icon = views::label(mi, e.icon, QStringLiteral("miIcon"));
    icon->setFont(views::emojiFont(icon->font()));
    icon->setFixedWidth(kIconW);
    icon->setAlignment(Qt::AlignCenter);
    // The icon and label let mouse events through, so the whole row gets the hover and the click.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(icon);
    auto* label = new views::TextLine(e.label, mi);
    views::setClass(label, QStringLiteral("miText"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(label, 1);
    const care::MenuItem item = e.item;
    // The item is copied into the lambda because `e` refers into `items`, which the click may
    // outlive.
    connect(mi, &views::Row::clicked, this, [this, item] {
      views_.hideCard();
      emit picked(item);
    });
    // A wide item takes a line of its own; a narrow one after a half-filled line starts anew.
    if (e.wide) {
      // Example with narrow, wide, narrow, narrow: the first goes at (0,0) and col becomes 1. The
      // wide one sees col 1, moves to row 1, spans it, and row becomes 2. The last two go at (2,0)
      // and (2,1).
      if (col != 0) ++row;
      g->addWidget(mi, row++, 0, 1, 2);
      col = 0;
    } else {
      g->addWidget(mi, row, col);
      if (++col == 2) {
        col = 0;
        ++row;
      }
    }
  }
  return menu;
}

}  // namespace kv
