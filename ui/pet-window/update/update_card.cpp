/*
 * Turns an update offer into the card's texts and builds the card for them. updateCardText picks
 * the notes, then a heading and a grey line for one of three cases: a forced offer, a downloaded
 * (ready) one, or a plain one. show lays out a header, a bulleted list and an action bar, and
 * every button reports back through PetUpdate::updateAction or cardDismissed. busy and failed
 * reuse the same card slot with only a header. All three ask the views for the card with takeCard
 * and build nothing when it is refused; openCard comes only after the content is complete.
 */
#include "ui/pet-window/update/update_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/interact.h"
#include "ui/pet-window/pet_views.h"
#include "ui/pet-window/update/pet_update.h"
#include "ui/views/card_builder.h"
#include "ui/views/text_line.h"
#include "ui/views/widget_helpers.h"

namespace kv {

UpdateCardText updateCardText(const UpdateInfo& info, bool forced, bool ready,
                              const std::optional<SessionInfo>& session) {
  UpdateCardText t;
  t.forced = forced;
  t.ready = ready;
  // The session's notes are used only when its release is the very version on offer; with an offer
  // of 1.4.0 and a session release of 1.3.9, the record's own notes are used instead.
  const bool sameRelease = session && session->release && session->release->version == info.version;
  t.points = noteLines(sameRelease ? session->release->notes : info.notes);
  // Empty notes give one stock point, so the list under the header always has at least one line.
  if (t.points.isEmpty()) t.points = {QStringLiteral("体验优化与问题修复")};
  if (forced) {
    t.heading = QStringLiteral("需要更新后才能继续收提醒");
    // Without a session, the minimum shown is the offered version itself.
    t.line = QStringLiteral("当前 ") + info.current + QStringLiteral(" · 最低 ") +
             (session ? session->min_version : info.version);
  } else if (ready) {
    t.heading = QStringLiteral("桌面宠物 ") + info.version + QStringLiteral(" 已准备好");
    t.line = QStringLiteral("已在后台下载好，下次启动生效 · 当前 ") + info.current;
  } else {
    t.heading = QStringLiteral("桌面宠物 ") + info.version;
    t.line = QStringLiteral("下载后自动重启 · 当前 ") + info.current;
  }
  return t;
}

UpdateCard::UpdateCard(PetViews& views, PetUpdate& offer) : views_(views), offer_(offer) {}

QString UpdateCard::cls() const {
  return forced_ ? QStringLiteral("pcard update forced") : QStringLiteral("pcard update");
}

void UpdateCard::show(const UpdateCardText& text) {
  // Set before cls() and takeCard, so the card's class and kind() already describe this offer
  // rather than the previous one.
  forced_ = text.forced;
  // A null card means the views did not hand over the slot; nothing is built and nothing opens.
  views::CardBuilder* card = views_.takeCard(*this, cls(), WIDTH);
  if (!card) return;
  QFrame* frame = card->frame();

  // Header: the icon square, the heading over its grey line, and the cross unless forced.
  auto* hd = new QFrame(frame);
  hd->setObjectName(QStringLiteral("hd"));
  auto* row = new QHBoxLayout(hd);
  row->setContentsMargins(12, 10, 8, 4);
  row->setSpacing(8);
  QLabel* icon =
      views::label(hd, QStringLiteral("⬆"), forced_ ? QStringLiteral("forced") : QString(),
                   QStringLiteral("updIcon"));
  icon->setAlignment(Qt::AlignCenter);
  icon->setFixedSize(26, 26);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->setSpacing(1);
  auto* heading = new views::TextLine(text.heading, hd, 2);
  heading->setObjectName(QStringLiteral("hdTitle"));
  // The accessible name of the whole card frame follows the heading.
  frame->setAccessibleName(text.heading);
  col->addWidget(heading);
  auto* line = new views::TextLine(text.line, hd, 2);
  line->setObjectName(QStringLiteral("updLine"));
  col->addWidget(line);
  row->addLayout(col, 1);
  // A forced offer gets no cross: the update button is its only way out.
  if (!forced_) {
    row->addWidget(views::CardBuilder::closeCross(hd, [this] { offer_.cardDismissed(); }), 0,
                   Qt::AlignTop);
  }
  card->add(hd);

  // What is new, as a bulleted list.
  auto* list = new QFrame(frame);
  list->setObjectName(QStringLiteral("updPoints"));
  auto* points = new QVBoxLayout(list);
  points->setContentsMargins(14, 2, 12, 6);
  points->setSpacing(2);
  for (const QString& point : text.points) {
    auto* p = new views::TextLine(QStringLiteral("• ") + point, list, 3);
    views::setClass(p, QStringLiteral("upd-point"));
    points->addWidget(p);
  }
  card->add(list);

  // Ready wins only when the offer is not forced; a forced offer that is ready still falls through
  // to the single update-now button.
  if (text.ready && !text.forced) {
    card->actionBar(
        {{QStringLiteral("现在重启"), [this] { offer_.updateAction(QStringLiteral("apply")); }},
         {QStringLiteral("下次启动再说"), [this] { offer_.cardDismissed(); }}});
  } else if (text.forced) {
    card->actionBar(
        {{QStringLiteral("现在更新"), [this] { offer_.updateAction(QStringLiteral("now")); }}});
  } else {
    // The plain offer passes skip as a separate third argument, apart from the two main buttons.
    card->actionBar(
        {{QStringLiteral("现在更新"), [this] { offer_.updateAction(QStringLiteral("now")); }},
         {QStringLiteral("今晚再说"), [this] { offer_.updateAction(QStringLiteral("tonight")); }}},
        {QStringLiteral("跳过此版"), [this] { offer_.updateAction(QStringLiteral("skip")); }});
  }
  // Opened only after the header, list and buttons are all added.
  views_.openCard();
}

void UpdateCard::busy(const QString& text) {
  views::CardBuilder* card = views_.takeCard(*this, cls(), WIDTH);
  if (!card) return;
  // No close callback is passed, so there is no way out while the work runs.
  card->header({}, text);
  views_.openCard();
}

void UpdateCard::failed(const QString& text) {
  views::CardBuilder* card = views_.takeCard(*this, cls(), WIDTH);
  if (!card) return;
  // The cross here hides the card directly, even for a forced offer.
  card->header({}, text, [this] { views_.hideCard(); });
  views_.openCard();
}

}  // namespace kv
