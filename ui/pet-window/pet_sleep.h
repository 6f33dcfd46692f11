#pragma once
// Sleep and do-not-disturb of the pet window: the pet sleeps while the service says so or while
// do-not-disturb runs, and wakes only when both have ended. This is the one door through which
// do-not-disturb is started and ended, whoever asks (tray, card, menu, the screen watch).

#include <QObject>

#include "common/loop.h"
#include "ui/pet-window/bubble_port.h"
#include "ui/pet-window/pet_notices.h"

namespace kv {

class PetWindow;

class PetSleep final : public QObject {
  Q_OBJECT

 public:
  // After the user woke the pet, what was held meanwhile bubbles this much later.
  static constexpr qint64 HELD_AFTER_WAKE_MS = 2200;

  PetSleep(PetWindow& pet, PetNotices& notices, BubblePort& views);
  ~PetSleep() override;

  // Do-not-disturb until the wall-clock time `until` (0: off), stored and acted on at once.
  void setDnd(double until);
  // The pet's record says asleep or awake: the pet follows, unless it is in the hand, in the air
  // or hiding (the next answer tries again).
  void followSleep();
  // Only from sleep: back to idling, and what was held meanwhile shows.
  void wake();
  // The full-screen program ended and the pet is back from the edge: what was held meanwhile
  // shows, unless it came back into sleep (do-not-disturb), where it waits behind the badge.
  void busyEnded();
  // The user woke the pet and the service agreed: do-not-disturb ends, the pet gets up, and
  // what was held meanwhile bubbles HELD_AFTER_WAKE_MS later (the pet's answer shows first).
  void wokenByUser();

  // The local wall-clock time of the next 08:00 after `nowMs`.
  static double nextMorning(qint64 nowMs);

 signals:
  void dndChanged();
  // Nothing held to show: the visits held meanwhile may come in.
  void heldVisitsWanted();

 private:
  // The held notices as one bubble; with none, the held visits.
  void releaseHeld();

  PetWindow& pet_;
  PetNotices& notices_;
  BubblePort& views_;
  TimerId heldTimer_ = 0;
};

}  // namespace kv
