#include "ui/pet-window/pet_parts.h"

#include "ui/pet-window/pet_start.h"

namespace kv {

PetParts::PetParts(QWidget* window, BridgePort& bridge, Loop& loop, PetPartsOptions o)
    : native(bridge),
      prefs(o.prefsFile),
      images(loop, std::move(o.fetcher)),
      pet(window, native, prefs, loop, std::move(o.petRand), &images),
      perch(pet),
      pointer(pet, perch),
      api(native, loop, std::move(o.apiRand)),
      notices(prefs),
      views(pet, perch, notices, api),
      sleep(pet, notices, views),
      sync(pet, api, notices, views, sleep),
      tray(pet, notices, sleep, views),
      care(pet, perch, views, api) {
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
  // Care: the menu opens on a double tap or a secondary click; quiet and waking go through the
  // door of do-not-disturb; care actions ask the sync for a full answer next time.
  QObject::connect(&pointer, &PetPointer::doubleTap, &care, &PetCare::showMenu);
  QObject::connect(&pointer, &PetPointer::secondaryClick, &care, &PetCare::showMenu);
  QObject::connect(&care, &PetCare::dndAsked, &sleep, &PetSleep::setDnd);
  QObject::connect(&care, &PetCare::woken, &sleep, &PetSleep::wokenByUser);
  QObject::connect(&care, &PetCare::fullSyncWanted, &sync, &PetSync::wantFullSync);
  QObject::connect(&sync, &PetSync::nothingBubbled, &care, &PetCare::maybeNeedHint);
  QObject::connect(&pet, &PetWindow::booted, &care, &PetCare::onboardOnce);
  // The trip friends card comes with the trips; until then the item says so.
  QObject::connect(&care, &PetCare::tripAsked, &views,
                   [this] { views.showHint(QStringLiteral("串门功能马上就来"), 2000); });
  // QObject::connect(&care, &PetCare::tripAsked, &trips, &PetTrips::showTripFriends);
  sync.attach();
}

PetParts::~PetParts() = default;

void PetParts::boot() { startPet(pet, sync); }

}  // namespace kv
