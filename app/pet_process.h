#pragma once
// The running program: host windows and commands, then the interface layer's controllers over
// the bridge. Shared by main() and the benchmark programs so they measure the real thing.

#include "app/pet_start.h"
#include "common/loop.h"
#include "common/paths.h"
#include "common/platform_look.h"
#include "common/random.h"
#include "native/host/host.h"
#include "ui/api/client.h"
#include "ui/bind-window/bind_window.h"
#include "ui/native/gateway.h"
#include "ui/pet-window/pet_bubbles.h"
#include "ui/pet-window/pet_notices.h"
#include "ui/pet-window/pet_perch.h"
#include "ui/pet-window/pet_pointer.h"
#include "ui/pet-window/pet_sync.h"
#include "ui/pet-window/pet_window.h"
#include "ui/prefs.h"
#include "ui/sprite/image_loader.h"

namespace kv {

// Before the application object exists.
inline void prepareProcessEnvironment() { platform::prepareQtEnvironment(); }

// The controllers and their concerns, wired in one place.
struct PetProcess {
  explicit PetProcess(Host& host, Loop& loop)
      : native(host.bridge()),
        prefs(paths::prefsFile()),
        images(loop),
        pet(host.window(labels::kPet), native, prefs, loop, systemRand(), &images),
        perch(pet),
        pointer(pet, perch),
        api(native, loop, systemRand()),
        notices(prefs),
        bubbles(pet, perch, notices, api),
        sync(pet, api, notices, bubbles),
        bind(host.window(labels::kBind), native, loop, systemRand()) {
    for (const QString& origin : host.endpoints().pictureOrigins)
      images.allowLoopbackOrigin(origin);
    pet.hits().add(bubbles);
    perch.endDnd = [this] { sync.setDnd(0); };
    QObject::connect(&perch, &PetPerch::hint, &bubbles,
                     [this](const QString& text, qint64 ms) { bubbles.showHint(text, ms); });
    QObject::connect(&pointer, &PetPointer::singleTap, &bubbles, [this] { bubbles.tapped(); });
    sync.attach();
  }

  // Place, session and look, then the pet.
  void boot() { startPet(pet, sync); }

  Native native;
  Prefs prefs;
  sprite::ImageLoader images;  // one picture cache for every controller
  PetWindow pet;
  PetPerch perch;
  PetPointer pointer;
  ApiClient api;  // the service client every concern of the pet window shares
  PetNotices notices;
  PetBubbles bubbles;  // bubble, card and chat views
  PetSync sync;
  BindWindow bind;
};

}  // namespace kv
