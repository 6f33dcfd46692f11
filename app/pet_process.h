#pragma once
// The running program: host windows and commands, then the interface layer's controllers over
// the bridge. Shared by main() and the benchmark programs so they measure the real thing.

#include "common/loop.h"
#include "common/paths.h"
#include "common/random.h"
#include "native/host/host.h"
#include "ui/api/client.h"
#include "ui/bind-window/bind_window.h"
#include "ui/native/gateway.h"
#include "ui/pet-window/bubble_port.h"
#include "ui/pet-window/pet_notices.h"
#include "ui/pet-window/pet_perch.h"
#include "ui/pet-window/pet_pointer.h"
#include "ui/pet-window/pet_sync.h"
#include "ui/pet-window/pet_window.h"
#include "ui/prefs.h"
#include "ui/sprite/image_loader.h"

namespace kv {

// Before the application object exists. The pet repaints a small window a few times a second;
// through X shared memory Qt waits for the server to finish reading the previous picture
// before each repaint, a round trip that costs more than sending the few kilobytes itself.
inline void prepareProcessEnvironment() {
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

// --- Sync wiring: until the bubble and card views are merged, what the sync loop asks of
// them is written to the diagnostic log.
class PendingBubbles final : public BubblePort {
 public:
  explicit PendingBubbles(Native& native) : native_(native) {}
  void showBubble(const std::vector<Notice>& entries) override {
    native_.debugLog(QStringLiteral("bubble show entries=%1").arg(entries.size()));
  }
  void showHeldBadge() override { native_.debugLog(QStringLiteral("bubble held badge")); }
  void showHint(const QString& text, qint64 ms) override {
    small_ = true;
    native_.debugLog(QStringLiteral("bubble hint ms=%1 %2").arg(ms).arg(text));
  }
  void showBindHint(const QString& title, const QString&, const QString&) override {
    small_ = true;
    native_.debugLog(QStringLiteral("bubble bind hint %1").arg(title));
  }
  void hideBubble() override {
    small_ = false;
    native_.debugLog(QStringLiteral("bubble hide"));
  }
  bool smallBubbleShown() const override { return small_; }
  void showNoticeCard() override { native_.debugLog(QStringLiteral("card notices")); }
  void hideCard() override { native_.debugLog(QStringLiteral("card hide")); }

 private:
  Native& native_;
  bool small_ = false;
};
// --- end of sync wiring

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
        bubbles(native),
        sync(pet, api, notices, bubbles),
        bind(host.window(labels::kBind), native, loop, systemRand()) {
    sync.attach();
    perch.endDnd = [this] { sync.setDnd(0); };
  }

  Native native;
  Prefs prefs;
  sprite::ImageLoader images;  // one picture cache for every controller
  PetWindow pet;
  PetPerch perch;
  PetPointer pointer;
  ApiClient api;
  PetNotices notices;
  PendingBubbles bubbles;  // replaced by the bubble and card views
  PetSync sync;
  BindWindow bind;
};

}  // namespace kv
