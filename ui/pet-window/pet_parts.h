#pragma once
// The pet window and its concerns, built and joined in one place: the program, the tests and
// the benchmarks all assemble the pet this way, so a fixture cannot wire what the program
// forgets.

#include <QStringList>
#include <QWidget>

#include "common/bridge_port.h"
#include "common/loop.h"
#include "common/random.h"
#include "ui/api/client.h"
#include "ui/native/gateway.h"
#include "ui/pet-window/care/pet_care.h"
#include "ui/pet-window/pet_account.h"
#include "ui/pet-window/pet_notices.h"
#include "ui/pet-window/pet_perch.h"
#include "ui/pet-window/pet_pointer.h"
#include "ui/pet-window/pet_sleep.h"
#include "ui/pet-window/pet_sync.h"
#include "ui/pet-window/pet_tray.h"
#include "ui/pet-window/pet_views.h"
#include "ui/pet-window/pet_window.h"
#include "ui/pet-window/update/pet_update.h"
#include "ui/pet-window/visits/pet_trips.h"
#include "ui/pet-window/visits/pet_visits.h"
#include "ui/prefs.h"
#include "ui/sprite/image_loader.h"

namespace kv {

struct PetPartsOptions {
  QString prefsFile;
  // The pet's behaviour and the service client's back-off draw from these.
  Rand petRand = systemRand();
  Rand apiRand = systemRand();
  // Where pictures come from (empty: the network).
  sprite::Fetcher fetcher;
  // Picture origins admitted on loopback (a stand-in service).
  QStringList loopbackOrigins;
};

struct PetParts {
  // `window`: the pet window the views live in (null: none, as in some benchmarks).
  PetParts(QWidget* window, BridgePort& bridge, Loop& loop, PetPartsOptions options);
  ~PetParts();

  // Places the pet, loads the session and its look, then starts the pet and the sync chain.
  void boot();

  Native native;
  Prefs prefs;
  sprite::ImageLoader images;  // one picture cache for every concern
  PetAccount account;          // written by the sync alone, read by all through the window
  PetWindow pet;
  PetPerch perch;
  PetPointer pointer;
  ApiClient api;  // the service client every concern shares
  PetNotices notices;
  PetViews views;  // the bubble and the card, and the notice contents in them
  PetSleep sleep;  // sleep and the one door of do-not-disturb
  PetSync sync;
  PetTray tray;
  PetVisits visits;  // visitors and friends' pets coming here
  PetTrips trips;    // this pet's trips to friends
  PetCare care;      // the menu, petting, feeding, the ball, needs and onboarding
  PetUpdate update;  // the sign, the update card and the forced minimum version
};

}  // namespace kv
