/*
 * Takes the sync's visitors and the friends' travelling pets, keeps only the new ones, and either
 * holds them or sends them to the visitor window. Visitors are kept once per person per day
 * through the VisitorSeen pref, and guests once per trip id. While holding() is true, visits
 * collect in held_, which feeds the waiting-visits bubble and card; opening the card clears them.
 * While guests are present, every rendered frame sends the pet's place, and unchanged places are
 * skipped. greet turns the pet towards arriving guests.
 */
#include "ui/pet-window/visits/pet_visits.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "common/bridge_names.h"
#include "ui/api/client.h"
#include "ui/interact.h"
#include "ui/pet-window/pet_views.h"
#include "ui/pet-window/pet_window.h"
#include "ui/pet-window/visits/visit_texts.h"

namespace kv {

namespace {
QString sizeName(const Prefs& prefs) {
  const QString s = prefs.text(Pref::Size).value_or(QString());
  // A missing or unknown size counts as medium.
  return s == QLatin1String("small") || s == QLatin1String("large") ? s : QStringLiteral("medium");
}
}  // namespace

PetVisits::PetVisits(PetWindow& pet, PetViews& views, ApiClient& api)
    : pet_(pet), views_(views), api_(api), bubble_(views), card_(views) {
  connect(&bubble_, &HeldVisitsBubble::opened, this, &PetVisits::showVisits);
  connect(&card_, &VisitsCard::revisitAsked, this, &PetVisits::revisit);
  pet_.native().listen(event::kVisitorGreet, this, [this](const QJsonValue& p) {
    const QJsonValue x = p.toObject().value(QLatin1String("x"));
    if (x.isDouble() && std::isfinite(x.toDouble())) greet(x.toDouble());
  });
  pet_.native().listen(event::kVisitorPresent, this, [this](const QJsonValue& p) {
    watchPlace(p.toObject().value(QLatin1String("present")).toBool());
  });
}

void PetVisits::watchPlace(bool present) {
  // The connection's truth tells whether watching is on, so a repeated report of the same presence
  // changes nothing.
  if (present == bool(placeWatch_)) return;
  if (!present) {
    disconnect(placeWatch_);
    placeWatch_ = {};
    return;
  }
  // Every change of place or views ends in a drawn frame; nothing is watched while nobody
  // visits.
  placeWatch_ = connect(&pet_, &PetWindow::rendered, this, &PetVisits::sendPlace);
  // Cleared so the first place after guests appear is always sent, even if it equals the last one
  // sent before.
  placeSent_ = {};
  sendPlace();
}

void PetVisits::sendPlace() {
  const auto json = [](const QRectF& r) {
    return QJsonObject{{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}};
  };
  const PetWindowState& s = pet_.state();
  const bool away = s.mode == PetMode::away;
  QJsonValue box;
  // While away, the pet entry stays null, so no box is reported for a pet off screen.
  if (!away) {
    const HitRect r = pet_.box().hitRect(PetWindow::HIT_MARGIN);
    box = json(QRectF(s.winX + r.x, s.winY + r.y, r.w, r.h));
  }
  QJsonArray shown;
  for (const QRectF& r : views_.shownRects())
    shown.append(json(r.translated(pet_.windowX(), s.winY)));
  const QJsonObject place{{"pet", box}, {"views", shown}, {"away", away}};
  // An identical object is skipped, so frames that moved nothing send no event.
  if (place == placeSent_) return;
  placeSent_ = place;
  pet_.native().emitEvent(event::kPetPlace, place);
}

bool PetVisits::holding() const {
  const PetMode m = pet_.state().mode;
  return pet_.quietNow() || m == PetMode::sleep || m == PetMode::hide;
}

void PetVisits::receiveVisitors(const std::vector<VisitRecord>& visitors) {
  Prefs& prefs = pet_.prefs();
  // Turned off, nobody is recorded as come: turned on again, today's visitors still count.
  if (!prefs.on(Pref::Visitors)) return;
  const QString today = todayKey(pet_.loop().wallMs());
  const QString before = prefs.text(Pref::VisitorSeen).value_or(QString());
  QString seen = before;
  // Only the newest entries the day's record can hold: among more, one who already came could
  // have dropped out of the record and come in twice.
  const size_t looked = std::min(visitors.size(), size_t(VISITOR_LIST_LIMIT));
  std::vector<VisitRecord> kept;
  for (auto it = visitors.rbegin(); it != visitors.rbegin() + long(looked); ++it) {
    // A nullopt skips a visitor already recorded today; otherwise the returned text becomes the
    // record checked against the next visitor.
    const std::optional<QString> next =
        visitorOnce(seen, today, QString::number(it->visitor.user_id));
    if (!next) continue;
    seen = *next;
    kept.push_back(*it);
  }
  // Written once: a flood would otherwise write the file to the disk once per visitor.
  if (seen != before) prefs.set(Pref::VisitorSeen, seen);
  if (kept.empty()) return;
  // Undoes the reverse walk, so visits go out in their original order.
  std::reverse(kept.begin(), kept.end());
  if (holding()) {
    for (const VisitRecord& v : kept) {
      // Held visits stay unique by user id and stop at VISITOR_LIST_LIMIT; any beyond that are
      // dropped.
      const bool there = std::any_of(held_.begin(), held_.end(), [&](const VisitRecord& h) {
        return h.visitor.user_id == v.visitor.user_id;
      });
      if (!there && held_.size() < size_t(VISITOR_LIST_LIMIT)) held_.push_back(v);
    }
    pet_.debugLog(QStringLiteral("visitors held=%1").arg(held_.size()));
    return;
  }
  sendVisitors(kept);
}

void PetVisits::receiveGuests(const std::vector<TripGuest>& guests) {
  // Seconds, to compare with the guests' ends_at; the negated test also skips a NaN end.
  const double now = double(pet_.loop().wallMs()) / 1000;
  std::vector<TripGuest> fresh;
  for (const TripGuest& g : guests) {
    // Guests are marked shown before the Visitors pref is checked, so those that come while
    // visitors are off are never shown later either.
    if (shownGuests_.count(g.trip_id) || !(g.ends_at > now)) continue;
    // The same trip twice in one answer comes once.
    shownGuests_.insert(g.trip_id);
    fresh.push_back(g);
  }
  if (fresh.empty()) return;
  const auto& pet = pet_.account().pet();
  std::vector<VisitRecord> visits;
  for (const TripGuest& g : fresh)
    visits.push_back(visits::guestVisit(g, now, pet ? pet->name : QString()));
  if (!pet_.prefs().on(Pref::Visitors)) return;
  if (holding()) {
    for (const VisitRecord& v : visits)
      if (held_.size() < size_t(VISITOR_LIST_LIMIT)) held_.push_back(v);
    return;
  }
  sendVisitors(visits);
}

void PetVisits::sendVisitors(const std::vector<VisitRecord>& visits) {
  QPointer<PetVisits> self(this);
  // The event goes out only after the work area is refreshed, so the area sent is current; the
  // pointer check covers a PetVisits gone meanwhile.
  pet_.refreshArea([self, visits] {
    if (!self) return;
    PetWindow& pet = self->pet_;
    QJsonArray list;
    for (const VisitRecord& v : visits) list.append(toJson(v));
    const QJsonObject arrival{{"visitors", list},
                              {"area", toJson(pet.state().area)},
                              {"size", sizeName(pet.prefs())},
                              {"petX", pet.state().winX + pet.boxX() + pet.boxW() / 2}};
    pet.native().emitEvent(event::kVisitorArrive, arrival);
  });
}

void PetVisits::showHeldVisits() { bubble_.show(held_); }

void PetVisits::showVisits() {
  // When the card is refused, the held visits stay for a later try.
  if (card_.show(held_)) held_.clear();
}

void PetVisits::revisit(qint64 userId) {
  QPointer<PetVisits> self(this);
  // Taken before the request, so only the card that was on show is hidden when the answer arrives.
  const views::CardTicket ticket = views_.cardTicket();
  api_.openOnPhone(QStringLiteral("u") + QString::number(userId),
                   [self, ticket](const ApiResult<QJsonValue>& r) {
                     if (!self) return;
                     if (r.ok) {
                       if (ticket.valid()) self->views_.hideCard();
                       self->views_.showHint(QStringLiteral("已发到你的手机 ✓"), SENT_MS);
                     } else {
                       self->views_.showHint(r.error.message, FAIL_MS);
                     }
                   });
}

void PetVisits::dropHeld() { held_.clear(); }

void PetVisits::greet(double x) {
  const PetWindowState& s = pet_.state();
  const PetMode m = s.mode;
  // Not in the hand or the air, hiding, on a trip, asleep or after the ball.
  if (!pet_.canPlay() || s.pressed || m == PetMode::sleep || m == PetMode::fetch) return;
  const double centre = s.winX + pet_.boxX() + pet_.boxW() / 2;
  // Guests exactly at the centre count as being on the right.
  pet_.face(x >= centre ? 1 : -1);
  pet_.react(QStringLiteral("happy"));
}

}  // namespace kv
