#include "ui/pet-window/visits/pet_trips.h"

#include <QPointer>
#include <algorithm>

#include "common/bridge_names.h"
#include "ui/api/client.h"
#include "ui/pet-window/pet_views.h"
#include "ui/pet-window/pet_window.h"
#include "ui/pet-window/visits/visit_texts.h"

namespace kv {

PetTrips::PetTrips(PetWindow& pet, PetViews& views, ApiClient& api)
    : pet_(pet), views_(views), api_(api), card_(views), bubble_(views, pet) {
  connect(&card_, &TripFriendsCard::startAsked, this, &PetTrips::startTrip);
  connect(&bubble_, &TripBubble::recallAsked, this, &PetTrips::recallTrip);
  connect(&pet_, &PetWindow::leftForTrip, this, &PetTrips::showTripNote);
  pet_.native().listen(event::kSessionRevoked, this, [this](const QJsonValue&) { dropTrip(); });
  // The friends card put the note away; closed while the pet is still out, the note returns.
  connect(&card_, &TripFriendsCard::closedNow, this, [this] {
    if (pet_.state().mode == PetMode::away && !views_.bubbleShown()) showTripNote();
  });
}

PetTrips::~PetTrips() {
  pet_.loop().cancel(tripTimer_);
  pet_.loop().cancel(departTimer_);
}

bool PetTrips::awayOrLeaving() const {
  const PetMode m = pet_.state().mode;
  return m == PetMode::leaving || m == PetMode::away;
}

// --- Choosing a friend and setting off.

void PetTrips::showTripFriends() {
  views_.hideBubble();
  if (!card_.showAsking()) return;
  const views::CardTicket ticket = card_.ticket();
  QPointer<PetTrips> self(this);
  api_.tripFriends([self, ticket](const ApiResult<TripFriends>& r) {
    if (!self || !ticket.valid()) return;
    if (r.ok) return self->renderTripFriends(r.value);
    const QString msg = r.error.message;
    self->card_.showHeader(msg.isEmpty() ? QStringLiteral("暂时去不了") : msg, true);
  });
}

void PetTrips::renderTripFriends(const TripFriends& friends) { card_.render(friends); }

void PetTrips::startTrip(qint64 hostPetId) {
  card_.showHeader(QStringLiteral("准备出门…"), false);
  const views::CardTicket ticket = card_.ticket();
  QPointer<PetTrips> self(this);
  api_.tripStart(hostPetId, [self, ticket](const ApiResult<TripStarted>& r) {
    if (!self) return;
    PetTrips& t = *self;
    if (!r.ok) {
      const QString msg = r.error.message.isEmpty() ? QStringLiteral("没出成门") : r.error.message;
      // Closed meanwhile: the failure still shows, as a hint.
      if (ticket.valid()) {
        t.card_.showHeader(msg, true);
      } else {
        t.views_.showHint(msg, RECALL_FAIL_MS);
      }
      return;
    }
    if (ticket.valid()) t.views_.hideCard();
    TripState trip;
    trip.state = QStringLiteral("away");
    trip.host_pet_name = r.value.host_pet_name;
    trip.ends_at = r.value.ends_at;
    trip.mode = r.value.mode;
    t.trip_ = trip;
    PetWindow& pet = t.pet_;
    pet.prefs().setMillis(Pref::TouchedAt, double(pet.loop().wallMs()));
    // Off towards the nearer edge of the screen.
    const WorkArea& a = pet.state().area;
    const double centre = pet.state().winX + pet.boxX() + pet.boxW() / 2;
    pet.face(centre > a.x + a.width / 2 ? 1 : -1);
    pet.react(QStringLiteral("happy"));
    pet.loop().cancel(t.departTimer_);
    t.departTimer_ = pet.loop().after(DEPART_MS, [self] {
      if (self) self->depart();
    });
    t.scheduleTripEnd();
  });
}

void PetTrips::depart() {
  departTimer_ = 0;
  if (!trip_ || awayOrLeaving()) return;
  if (pet_.leave()) {
    views_.showHint(visits::leavingHint(trip_->host_pet_name), LEAVING_HINT_MS);
    return;
  }
  // In the hand, in the air or hiding: it sets off once it can.
  QPointer<PetTrips> self(this);
  departTimer_ = pet_.loop().after(RETRY_MS, [self] {
    if (self) self->depart();
  });
}

// --- Away.

void PetTrips::showTripNote() {
  if (!trip_ || pet_.state().mode != PetMode::away) return;
  bubble_.showNote(*trip_);
  // Back at the screen edge, where only the note is seen; within the range that keeps the
  // note on screen.
  pet_.standAt(pet_.state().winX);
  emit tripNoteShown();
}

void PetTrips::recallTrip() {
  if (recalling_) return;
  recalling_ = true;
  QPointer<PetTrips> self(this);
  api_.tripRecall([self](const ApiResult<QJsonValue>& r) {
    if (!self) return;
    self->recalling_ = false;
    if (r.ok) return emit self->fullSyncWanted();
    self->views_.showHint(r.error.message, RECALL_FAIL_MS);
    // The trip goes on: its note comes back once the hint has gone.
    self->pet_.loop().after(RECALL_FAIL_MS, [self] {
      if (self && !self->views_.bubbleShown()) self->showTripNote();
    });
  });
}

void PetTrips::scheduleTripEnd() {
  Loop& loop = pet_.loop();
  loop.cancel(tripTimer_);
  tripTimer_ = 0;
  if (!trip_) return;
  QPointer<PetTrips> self(this);
  tripTimer_ = loop.after(visits::tripEndWait(trip_->ends_at, loop.wallMs()), [self] {
    if (!self) return;
    self->tripTimer_ = 0;
    emit self->fullSyncWanted();
  });
}

// --- The sync's word, and home.

void PetTrips::followTrip(const std::optional<TripState>& trip) {
  if (trip && trip->state == QLatin1String("away")) {
    const bool news = !trip_ || trip_->ends_at != trip->ends_at ||
                      trip_->host_pet_name != trip->host_pet_name || trip_->mode != trip->mode;
    trip_ = trip;
    // A trip that began elsewhere or before a restart: away at once, without walking off.
    if (!awayOrLeaving() && departTimer_ == 0) {
      pet_.goAway();
      showTripNote();
    } else if (news && views_.bubbleContent() == &bubble_) {
      // A later end or more about the host: the note on show says so (one put away says so
      // when it comes back).
      showTripNote();
    }
    scheduleTripEnd();
    return;
  }
  pet_.loop().cancel(departTimer_);
  departTimer_ = 0;
  const bool out = awayOrLeaving();
  trip_.reset();
  if (trip && trip->state == QLatin1String("back")) return comeHome(trip);
  if (out) return comeHome(std::nullopt);
  scheduleTripEnd();  // cancels a plan left over
}

void PetTrips::comeHome(const std::optional<TripState>& report) {
  pet_.loop().cancel(tripTimer_);
  tripTimer_ = 0;
  const bool out = awayOrLeaving();
  pet_.comeHome();
  if (out) {
    // At the very end of its walk range the window reaches past the screen's edge, and the
    // report and the next card with it: home a little further in, the whole window on screen.
    const WorkArea& a = pet_.state().area;
    const double x = std::max(a.x, std::min(pet_.state().winX, a.x + a.width - pet_.clientW()));
    if (x != pet_.state().winX) pet_.standAt(x);
  }
  views_.hideBubble();
  if (report) bubble_.showReport(*report);
}

void PetTrips::dropTrip() {
  Loop& loop = pet_.loop();
  loop.cancel(departTimer_);
  loop.cancel(tripTimer_);
  departTimer_ = tripTimer_ = 0;
  trip_.reset();
  pet_.comeHome();
  // Only its own bubble goes: the revocation's hint may already stand there.
  if (views_.bubbleContent() == &bubble_) views_.hideBubble();
}

}  // namespace kv
