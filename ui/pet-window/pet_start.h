#pragma once
// The pet window's start-up, in order: the window goes to its place on the work area, the
// session and the pet's look are loaded, then the pet starts (first mode, frame loop, the
// first sync). A slow picture host must not keep the pet off the screen: after BOOT_LOOK_MS it
// starts with the template's frames, and the account's look replaces them when it arrives.

#include <QPointer>
#include <memory>
#include <utility>

#include "ui/actor/look_loader.h"
#include "ui/pet-window/pet_sync.h"
#include "ui/pet-window/pet_window.h"

namespace kv {

inline void startPet(PetWindow& pet, PetSync& sync) {
  QPointer<PetWindow> window(&pet);
  QPointer<PetSync> session(&sync);
  pet.place([window, session] {
    if (!window || !session) return;
    Loop& loop = window->loop();
    auto begin = [window] {
      if (window) window->start();  // only the first call starts
    };
    const TimerId cap = loop.after(PetWindow::BOOT_LOOK_MS, [window, begin] {
      if (!window || window->look().sheet) return;
      window->debugLog(QStringLiteral("look still loading: template frames meanwhile"));
      actor::LookLoader(window->images())
          .load(actor::LookSource::templatePet(), window->dpr(), window,
                [window, begin](const actor::LookResult& r) {
                  if (!window) return;
                  // Only while nothing came meanwhile.
                  if (r.look && !window->look().sheet) window->setLook(*r.look);
                  begin();
                });
    });
    session->loadSession([window, cap, begin] {
      if (!window) return;
      window->loop().cancel(cap);
      begin();
    });
  });
}

}  // namespace kv
