#pragma once
// Visits in the pet window: who of the sync's visitors and friends' travelling pets comes in
// (once a day per person for visits), what waits while it is quiet, the pet sleeps or hides,
// the bubble and card of the visits that waited, visiting back on the phone, and the greeting
// when the visitor window's guests arrive. The walking is the visitor window's.

#include <QJsonObject>
#include <QObject>
#include <set>
#include <vector>

#include "ui/api/service_records.h"
#include "ui/pet-window/visits/visits_views.h"

namespace kv {

class ApiClient;
class PetViews;
class PetWindow;

class PetVisits final : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 SENT_MS = 1800, FAIL_MS = 2200;

  PetVisits(PetWindow& pet, PetViews& views, ApiClient& api);

  const std::vector<VisitRecord>& heldVisits() const { return held_; }
  const std::set<qint64>& shownGuests() const { return shownGuests_; }
  HeldVisitsBubble& heldBubble() { return bubble_; }
  VisitsCard& card() { return card_; }

 public slots:
  // The sync's new visits (never those of the first visit sync).
  void receiveVisitors(const std::vector<VisitRecord>& visitors);
  // The sync's friends' pets on a trip to this computer.
  void receiveGuests(const std::vector<TripGuest>& guests);
  // The bubble of the visits that waited, when some did and no bubble shows.
  void showHeldVisits();
  // The card of the visits that waited; they are forgotten then.
  void showVisits();
  // Opens the visitor's page on the phone.
  void revisit(qint64 userId);
  // A new binding: the visits held for the old one go.
  void dropHeld();
  // The visitor window's guests arrived beside the pet at screen x.
  void greet(double x);
  // Guests came on screen or all left: while they are there, the visitor window hears where
  // the pet and its views lie (pet-place), so that it leaves the clicks there to them.
  void watchPlace(bool present);

 private:
  // Visits wait while it is quiet, the pet sleeps or it hides.
  bool holding() const;
  void sendVisitors(const std::vector<VisitRecord>& visits);
  // Sends pet-place when it changed.
  void sendPlace();

  PetWindow& pet_;
  PetViews& views_;
  ApiClient& api_;
  std::vector<VisitRecord> held_;
  std::set<qint64> shownGuests_;
  HeldVisitsBubble bubble_;
  VisitsCard card_;
  QMetaObject::Connection placeWatch_;
  QJsonObject placeSent_;
};

}  // namespace kv
