#include "ui/pet-window/pet_sleep.h"

#include <QDateTime>
#include <QTime>

#include "ui/pet-window/pet_window.h"

namespace kv {

PetSleep::PetSleep(PetWindow& pet, PetNotices& notices, BubblePort& views)
    : pet_(pet), notices_(notices), views_(views) {}

PetSleep::~PetSleep() { pet_.loop().cancel(heldTimer_); }

void PetSleep::setDnd(double until) {
  pet_.prefs().setMillis(Pref::DndUntil, until);
  if (pet_.dndActive()) {
    views_.hideBubble();
    pet_.sleep();
  } else if (!pet_.account().petSleeping()) {
    pet_.clearMark();
    // A sleep still waiting for the ground is forgotten too.
    if (pet_.state().mode != PetMode::sleep) pet_.wake();
    wake();
  }
  emit dndChanged();
}

void PetSleep::followSleep() {
  const PetWindowState& s = pet_.state();
  const std::optional<PetRecord>& record = pet_.account().pet();
  // In the hand, in the air or hiding it waits for the next answer.
  if (!record || !modes::mayHide(s.mode) || s.mode == PetMode::hide) return;
  if (record->sleeping) {
    if (s.mode != PetMode::sleep) pet_.sleep();
  } else if (s.mode == PetMode::sleep && !pet_.dndActive()) {
    wake();
  }
}

void PetSleep::wake() {
  if (pet_.state().mode != PetMode::sleep) return;
  pet_.clearMark();
  pet_.wake();
  releaseHeld();
}

void PetSleep::busyEnded() {
  if (pet_.state().mode == PetMode::sleep) return views_.showHeldBadge();
  releaseHeld();
}

void PetSleep::wokenByUser() {
  pet_.prefs().setMillis(Pref::DndUntil, 0);
  pet_.clearMark();
  pet_.wake();
  emit dndChanged();
  const std::vector<Notice> held = notices_.release();
  pet_.loop().cancel(heldTimer_);
  // The held visits wait for the pet's answer too: shown at once, its hint would replace them.
  heldTimer_ = pet_.loop().after(HELD_AFTER_WAKE_MS, [this, held] {
    heldTimer_ = 0;
    // Asleep or quiet again meanwhile: notices wait behind the badge, visits for the next wake.
    if (pet_.state().mode == PetMode::sleep || pet_.quietNow()) {
      if (!held.empty()) views_.showHeldBadge();
      return;
    }
    if (held.empty()) {
      emit heldVisitsWanted();
    } else {
      views_.showBubble(held);
    }
  });
}

void PetSleep::releaseHeld() {
  const std::vector<Notice> held = notices_.release();
  if (!held.empty()) {
    views_.showBubble(held);
  } else {
    emit heldVisitsWanted();
  }
}

double PetSleep::nextMorning(qint64 nowMs) {
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
  QDateTime at(now.date(), QTime(8, 0));
  if (now.time() >= QTime(8, 0)) at = QDateTime(now.date().addDays(1), QTime(8, 0));
  return double(at.toMSecsSinceEpoch());
}

}  // namespace kv
