#include "ui/pet-window/pet_parts.h"

#include "ui/pet-window/pet_start.h"

namespace kv {

namespace {
void joinVisitsAndTrips(PetParts& p) {
  // The sync's visits, trip and guests, in the order the answer hands them on.
  QObject::connect(&p.sync, &PetSync::visitorsArrived, &p.visits, &PetVisits::receiveVisitors);
  QObject::connect(&p.sync, &PetSync::tripChanged, &p.trips, &PetTrips::followTrip);
  QObject::connect(&p.sync, &PetSync::guestsArrived, &p.visits, &PetVisits::receiveGuests);
  QObject::connect(&p.sync, &PetSync::boundAnew, &p.visits, &PetVisits::dropHeld);
  // Awake or back from the edge with no held notices: the visits that waited.
  QObject::connect(&p.sleep, &PetSleep::heldVisitsWanted, &p.visits, &PetVisits::showHeldVisits);
  QObject::connect(&p.trips, &PetTrips::fullSyncWanted, &p.sync, &PetSync::syncFull);
  QObject::connect(&p.trips, &PetTrips::tripNoteShown, &p.tray, &PetTray::update);
}
}  // namespace

PetParts::PetParts(QWidget* window, BridgePort& bridge, Loop& loop, PetPartsOptions o)
    : native(bridge),
      prefs(o.prefsFile),
      images(loop, std::move(o.fetcher)),
      pet(window, account, native, prefs, loop, std::move(o.petRand), &images),
      perch(pet),
      pointer(pet, perch),
      api(native, loop, std::move(o.apiRand)),
      notices(prefs),
      views(pet, perch, notices, api),
      sleep(pet, notices, views),
      sync(pet, account, api, notices, views, sleep),
      tray(pet, notices, sleep, views),
      visits(pet, views, api),
      trips(pet, views, api),
      care(pet, perch, views, api),
      update(pet, views) {
  for (const QString& origin : o.loopbackOrigins) images.allowLoopbackOrigin(origin);
  pet.hits().add(views);
  // Every way into and out of do-not-disturb goes through the one door.
  QObject::connect(&perch, &PetPerch::dndRanOut, &sleep, [this] { sleep.setDnd(0); });
  QObject::connect(&views, &PetViews::dndAsked, &sleep, &PetSleep::setDnd);
  // Notices held while a full-screen program ran come out when it ends.
  QObject::connect(&perch, &PetPerch::busyEnded, &sleep, &PetSleep::busyEnded);
  QObject::connect(&sync, &PetSync::stateChanged, &tray, &PetTray::update);
  QObject::connect(&perch, &PetPerch::hint, &views,
                   [this](const QString& text, qint64 ms) { views.showHint(text, ms); });
  QObject::connect(&pointer, &PetPointer::singleTap, &views, [this] { views.tapped(); });
  joinVisitsAndTrips(*this);
  // Care: the menu opens on a double tap or a secondary click; quiet and waking go through the
  // door of do-not-disturb; care actions ask the sync for a full answer next time; its trip item
  // opens the trip friends card.
  QObject::connect(&pointer, &PetPointer::doubleTap, &care, &PetCare::showMenu);
  QObject::connect(&pointer, &PetPointer::secondaryClick, &care, &PetCare::showMenu);
  QObject::connect(&care, &PetCare::dndAsked, &sleep, &PetSleep::setDnd);
  // The record first: waking reads it.
  QObject::connect(&care, &PetCare::woken, &sync, &PetSync::markAwake);
  QObject::connect(&care, &PetCare::woken, &sleep, &PetSleep::wokenByUser);
  QObject::connect(&care, &PetCare::fullSyncWanted, &sync, &PetSync::wantFullSync);
  QObject::connect(&sync, &PetSync::nothingBubbled, &care, &PetCare::maybeNeedHint);
  QObject::connect(&pet, &PetWindow::booted, &care, &PetCare::onboardOnce);
  QObject::connect(&care, &PetCare::tripAsked, &trips, &PetTrips::showTripFriends);
  // The update offer: its card from the tray and from bubbles while forced, its version on
  // the tray, the minimum version after each session load.
  QObject::connect(&tray, &PetTray::updateCardAsked, &update, &PetUpdate::showUpdateCard);
  QObject::connect(&views, &PetViews::updateCardAsked, &update, &PetUpdate::showUpdateCard);
  QObject::connect(&update, &PetUpdate::offeredChanged, &tray, &PetTray::setUpdate);
  QObject::connect(&update, &PetUpdate::forced, &views, &PetViews::setUpdateForced);
  QObject::connect(&sync, &PetSync::sessionLoaded, &update, [this](bool bound) {
    if (bound) update.checkMinVersion();
  });
  sync.attach();
}

PetParts::~PetParts() = default;

void PetParts::boot() { startPet(pet, sync); }

}  // namespace kv
