/*
 * Builds the notice card from a list of entries and routes its actions. Chat rows open ChatCard,
 * other rows hand the entry to the phone, and official-site addresses get a web action. The action
 * bar opens the first pending entry on the phone, acknowledges every open id, or emits dndAsked
 * for an hour. Callbacks hold a QPointer to this object and a CardTicket taken at the call:
 * notices are closed even when the card has gone, but the card is touched only while the ticket is
 * valid.
 */
#include "ui/pet-window/notice_card.h"

#include <QDateTime>
#include <QPointer>
#include <cmath>

#include "buildconfig.h"
#include "ui/api/client.h"
#include "ui/notices.h"
#include "ui/pet-window/chat_card.h"
#include "ui/pet-window/pet_notices.h"
#include "ui/pet-window/pet_views.h"
#include "ui/pet-window/pet_window.h"
#include "ui/views/emoji.h"

namespace kv {

namespace {
// Rounds to the nearest integer with halves away from zero, so 72.5 shows as "73".
QString number(double v) { return QString::number(std::llround(v)); }
}  // namespace

NoticeCard::NoticeCard(PetViews& views, PetWindow& pet, PetNotices& notices, ApiClient& api,
                       ChatCard& chat)
    : views_(views), pet_(pet), notices_(notices), api_(api), chat_(chat) {}

QString NoticeCard::timeText(double unixSeconds) {
  // Seconds become whole milliseconds by truncation and are shown in local time.
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(unixSeconds * 1000));
  return t.toString(QStringLiteral("HH:mm"));
}

bool NoticeCard::officialWeb(const QString& url) {
  // The trailing slash means neither the bare origin nor a host that only begins with the origin's
  // text matches.
  return url.startsWith(QString::fromUtf8(build::kSiteOrigin) + QLatin1Char('/'),
                        Qt::CaseSensitive);
}

void NoticeCard::showAll() { show(notices_.pending()); }

// A single pending chat goes straight to its chat view; zero or several pending entries open the
// card.
void NoticeCard::openPending() {
  const auto pending = notices_.pending();
  if (pending.size() == 1 && pending.front().category == QLatin1String("chat"))
    return chat_.show(pending.front());
  show(pending);
}

void NoticeCard::show(const std::vector<Notice>& entries) {
  views_.hideBubble();
  views::CardBuilder* card = views_.takeCard(*this, QStringLiteral("pcard"), PetViews::CARD_W);
  if (!card) return;
  const auto close = [this] { views_.hideCard(); };
  const auto& pet = pet_.account().pet();
  card->header(
      {},
      pet ? pet->name + QStringLiteral(" · Lv ") + number(pet->level) : QStringLiteral("桌面宠物"),
      close);
  // At most ROWS (6) entries become rows; the rest are not listed.
  const int n = std::min<int>(int(entries.size()), ROWS);
  for (int i = 0; i < n; ++i) {
    // The entry is copied so the row's click handler owns its own copy.
    const Notice e = entries[size_t(i)];
    const QString sub = e.category_name + QStringLiteral(" · ") + timeText(e.created_at);
    views::CardAction web;
    // Left empty for other addresses, so the row has no web action.
    if (officialWeb(e.web)) web = {QStringLiteral("网页"), [this, url = e.web] { openWeb(url); }};
    card->row(
        QStringLiteral("cat-") + e.category, views::categoryIcon(e.category), e.text, sub,
        [this, e] {
          if (e.category == QLatin1String("chat")) return chat_.show(e);
          openOnPhone(e);
        },
        web);
  }
  const views::CardAction quiet{QStringLiteral("勿扰 1 小时"), [this] {
                                  // The deadline is the loop's wall clock plus one hour in
                                  // milliseconds; the signal is emitted before the card hides.
                                  emit dndAsked(double(pet_.loop().wallMs() + DND_MS));
                                  views_.hideCard();
                                }};
  if (entries.empty()) {
    if (pet) {
      // The service's status text wins; the emotion's name is the fallback.
      const QString status = !pet->status_text.isEmpty() ? pet->status_text : pet->emotion.name;
      // An ideographic space separates the four state values.
      const QChar gap(0x3000);
      card->row(QStringLiteral("cat-pet"), QStringLiteral("🐕"), status,
                QStringLiteral("饱食 ") + number(pet->state.satiety) + gap +
                    QStringLiteral("心情 ") + number(pet->state.mood) + gap +
                    QStringLiteral("清洁 ") + number(pet->state.cleanliness) + gap +
                    QStringLiteral("精力 ") + number(pet->state.energy),
                {});
    } else {
      card->row(QStringLiteral("cat-pet"), QStringLiteral("🏠"), QStringLiteral("还没有电子宠物"),
                QStringLiteral("去 App 小窝领养后，它会自动来到桌面"), {});
    }
    // With nothing waiting, the phone-care action only closes the card.
    card->actionBar({{QStringLiteral("在手机上照顾"), close}}, quiet);
  } else {
    card->actionBar({{QStringLiteral("在手机上打开"),
                      [this] {
                        // The pending list is read at click time, so the entry opened can differ
                        // from the first row shown.
                        const auto pending = notices_.pending();
                        if (!pending.empty()) openOnPhone(pending.front());
                      }},
                     {QStringLiteral("全部已读"), [this] { readAll(); }}},
                    quiet);
  }
  views_.openCard();
}

// The header gets no close action; the card closes after hideAfter milliseconds, but only while
// its ticket is still valid.
void NoticeCard::flash(const QString& text, qint64 hideAfter) {
  views::CardBuilder* card = views_.takeCard(*this, QStringLiteral("pcard"), PetViews::CARD_W);
  if (!card) return;
  card->header({}, text);
  views_.openCard();
  const views::CardTicket ticket = card->ticket();
  QPointer<NoticeCard> self(this);
  pet_.loop().after(hideAfter, [self, ticket] {
    if (self && ticket.valid()) self->views_.hideCard();
  });
}

void NoticeCard::openWeb(const QString& url) {
  const views::CardTicket ticket = views_.cardTicket();
  QPointer<NoticeCard> self(this);
  pet_.native().openUrl(url, [self, ticket](const CallResult& r) {
    if (!self) return;
    if (r.ok) {
      if (ticket.valid()) self->views_.hideCard();
    } else {
      // The failure hint is shown whether or not the card is still up.
      self->views_.showHint(QStringLiteral("打不开这个网页"), URL_FAIL_MS);
    }
  });
}

void NoticeCard::readAll() {
  const QStringList ids = notices::openIds(notices_.queue());
  const views::CardTicket ticket = views_.cardTicket();
  QPointer<NoticeCard> self(this);
  // The service learns of reads elsewhere too: the desktop closes them whatever it answers.
  api_.ack(ids, QStringLiteral("read"), [self, ids, ticket](const ApiResult<QJsonValue>&) {
    if (!self) return;
    self->notices_.close(ids);
    if (ticket.valid()) self->views_.hideCard();
  });
}

void NoticeCard::openOnPhone(const Notice& entry) {
  // Grouped entries hand over the last of their ids.
  const QString target = entry.ids.isEmpty() ? entry.id : entry.ids.last();
  const views::CardTicket ticket = views_.cardTicket();
  QPointer<NoticeCard> self(this);
  api_.openOnPhone(target, [self, ticket, entry](const ApiResult<QJsonValue>& r) {
    if (!self) return;
    // Entries close only when the hand-off succeeded; the flash shows either the confirmation for
    // SENT_MS or the error for SEND_FAIL_MS.
    if (r.ok) self->notices_.close(entry.ids);
    if (!ticket.valid()) return;
    self->flash(r.ok ? QStringLiteral("已发到你的手机 ✓") : r.error.message,
                r.ok ? SENT_MS : SEND_FAIL_MS);
  });
}

}  // namespace kv
