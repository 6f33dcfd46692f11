#pragma once
// This pet's trips to friends: choosing a friend, setting off (the pet faces the nearer edge,
// walks off the screen and leaves a trip note there), calling it home, the sync planned for the
// trip's end, and the way home with the report. The pet only ever comes home on the sync's
// word; a recall and the planned end just ask for a full answer.

#include <QObject>
#include <optional>

#include "common/loop.h"
#include "ui/api/service_records.h"
#include "ui/pet-window/visits/trip_views.h"

namespace kv {

class ApiClient;
class PetViews;
class PetWindow;

class PetTrips final : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 DEPART_MS = 900;  // from the happy face to walking off
  static constexpr qint64 RETRY_MS = 500;   // the pet was in no state to walk off yet
  static constexpr qint64 LEAVING_HINT_MS = 2400;
  static constexpr qint64 RECALL_FAIL_MS = 2000;

  PetTrips(PetWindow& pet, PetViews& views, ApiClient& api);
  ~PetTrips() override;

  // The running trip, as away; none at home.
  const std::optional<TripState>& trip() const { return trip_; }
  bool tripEndPlanned() const { return tripTimer_ != 0; }
  TripFriendsCard& friendsCard() { return card_; }
  TripBubble& bubble() { return bubble_; }

 public slots:
  // The card of friends to visit; safe in any state (while a trip runs it says where).
  void showTripFriends();
  void renderTripFriends(const TripFriends& friends);
  void startTrip(qint64 hostPetId);
  // Away: the window back at the screen edge with only the trip note to see.
  void showTripNote();
  void recallTrip();
  void scheduleTripEnd();
  // The sync's word on this pet's trip (nullopt: none).
  void followTrip(const std::optional<TripState>& trip);
  void comeHome(const std::optional<TripState>& report);
  // The binding was revoked: no sync will bring the pet home, so it comes home now.
  void dropTrip();

 signals:
  // Asks for a full answer and a sync at once.
  void fullSyncWanted();
  // The trip note is on show (the tray's summary is pushed).
  void tripNoteShown();

 private:
  bool awayOrLeaving() const;
  // Walks off once the pet is free to; until the trip has ended.
  void depart();

  PetWindow& pet_;
  PetViews& views_;
  ApiClient& api_;
  std::optional<TripState> trip_;
  TimerId tripTimer_ = 0, departTimer_ = 0;
  bool recalling_ = false;  // a recall is on its way: more clicks on the note wait for it
  TripFriendsCard card_;
  TripBubble bubble_;
};

}  // namespace kv
