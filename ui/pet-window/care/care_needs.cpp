// The pet's own need bubbles: at most a few a day, hours apart, and only when the service
// agrees (it counts them together with the phone app's).
#include <QPointer>

#include "ui/api/client.h"
#include "ui/pet-window/care/pet_care.h"
#include "ui/pet-window/pet_views.h"

namespace kv {

void PetCare::maybeNeedHint() {
  const PetAccount& account = pet_.account();
  if (!account.bound() || !account.pet()) return;
  if (!pet_.prefs().on(Pref::Need) || pet_.quietNow()) return;
  if (asleep() || account.petSleeping() || !canPlay() || pet_.state().mode == PetMode::fetch)
    return;
  // Nothing but a small bubble (the dot, a badge, a hint) may stand in its way.
  if (!views_.mayShow(ViewKind::need)) return;
  const qint64 now = loop_.wallMs();
  if (lastNeedAt_ > 0 && now - lastNeedAt_ < NEED_GAP_MS) return;
  const QString today = todayKey(now);
  if (dailyCount(pet_.prefs().text(Pref::NeedCount).value_or(QString()), today) >= NEEDS_PER_DAY)
    return;
  const std::optional<NeedHint> hint =
      needHint(account.pet()->needs, qint64(pet_.prefs().millis(Pref::TouchedAt)), now);
  if (!hint) return;
  // The gap runs from the attempt, whatever the service says.
  lastNeedAt_ = now;
  const QString kind = hint->key == QLatin1String("hungry") ? QStringLiteral("hungry_bowl")
                                                            : QStringLiteral("want_walk");
  QPointer<PetCare> self(this);
  api_.proactive(kind, [self, hint = *hint, today](const ApiResult<ProactiveResult>& r) {
    if (!self || !r.ok || !r.value.allowed) return;
    PetWindow& pet = self->pet_;
    if (pet.quietNow() || self->asleep() || pet.account().petSleeping() || !self->canPlay()) return;
    Prefs& prefs = pet.prefs();
    prefs.set(Pref::NeedCount, dailyBump(prefs.text(Pref::NeedCount).value_or(QString()), today));
    self->showNeed(hint);
  });
}

void PetCare::showNeed(const NeedHint& hint) {
  if (!need_.show(hint, NEED_GAP, NEED_MS)) return;
  pet_.react(hint.key == QLatin1String("hungry") ? QStringLiteral("sad") : QStringLiteral("idle"));
}

void PetCare::needAnswered(const QString& action) {
  if (action == QLatin1String("feed")) {
    pet_.react(QStringLiteral("eat"));
    doAct(QStringLiteral("feed"));
  } else if (action == QLatin1String("play")) {
    throwBall();
  } else if (action == QLatin1String("pet")) {
    petIt();
  }
}

}  // namespace kv
