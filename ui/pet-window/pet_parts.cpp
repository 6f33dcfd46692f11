#include "ui/pet-window/pet_parts.h"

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
      bubbles(pet, perch, notices, api),
      sleep(pet, notices, bubbles),
      sync(pet, api, notices, bubbles, sleep),
      tray(pet, notices, sleep, bubbles) {
  for (const QString& origin : o.loopbackOrigins) images.allowLoopbackOrigin(origin);
  pointer.shownRects = [this] { return bubbles.shownRects(); };
  // Every way into and out of do-not-disturb goes through the one door.
  QObject::connect(&perch, &PetPerch::dndRanOut, &sleep, [this] { sleep.setDnd(0); });
  QObject::connect(&bubbles, &PetBubbles::dndAsked, &sleep, &PetSleep::setDnd);
  // Notices held while a full-screen program ran come out when it ends.
  QObject::connect(&perch, &PetPerch::busyEnded, &sleep, &PetSleep::busyEnded);
  QObject::connect(&sync, &PetSync::stateChanged, &tray, &PetTray::update);
  QObject::connect(&perch, &PetPerch::hint, &bubbles,
                   [this](const QString& text, qint64 ms) { bubbles.showHint(text, ms); });
  QObject::connect(&pointer, &PetPointer::singleTap, &bubbles, [this] { bubbles.tapped(); });
  sync.attach();
}

PetParts::~PetParts() = default;

void PetParts::boot() { pet.boot(); }

}  // namespace kv
