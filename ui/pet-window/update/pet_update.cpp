/*
 * Drives the single update offer of the pet window: updater events and native answers arrive
 * through callbacks, become the offer in updateInfo_, and are shown as the sign or the card
 * through PetViews. updateForced_ never goes back to false once set; updateReady_ tracks whether
 * the offered version is already downloaded; running_ holds back a second install or apply while
 * one is under way. A snooze time kept in the prefs holds the sign back through one loop timer,
 * which offers again when it fires. Every asynchronous callback holds a QPointer, so an answer
 * that arrives after the object is gone is dropped.
 */
#include "ui/pet-window/update/pet_update.h"

#include <QJsonObject>
#include <QPointer>
#include <algorithm>
#include <utility>

#include "common/bridge_names.h"
#include "common/version.h"
#include "ui/interact.h"
#include "ui/pet-window/pet_views.h"
#include "ui/pet-window/pet_window.h"

namespace kv {

const QString PetUpdate::kTooOld = QStringLiteral("这个版本太旧了，请到官网下载最新版");
const QString PetUpdate::kUpToDate = QStringLiteral("已是最新版本");
const QString PetUpdate::kCheckFailed = QStringLiteral("暂时无法检查更新");
const QString PetUpdate::kTonight = QStringLiteral("好，今晚 10 点后再提醒你");
const QString PetUpdate::kInstalling = QStringLiteral("正在更新，完成后自动重启…");
const QString PetUpdate::kInstallFailed = QStringLiteral("更新失败，稍后再试");
const QString PetUpdate::kRestarting = QStringLiteral("正在重启…");
const QString PetUpdate::kRestartFailed = QStringLiteral("重启失败，退出后再打开就是新版本");

PetUpdate::PetUpdate(PetWindow& pet, PetViews& views)
    : pet_(pet), views_(views), sign_(views, *this), card_(views, *this) {
  pet_.native().listen(event::kUpdateAvailable, this,
                       [this](const QJsonValue& p) { onUpdateEvent(p, false); });
  pet_.native().listen(event::kUpdateReady, this,
                       [this](const QJsonValue& p) { onUpdateEvent(p, true); });
  connect(&pet_, &PetWindow::booted, this, [this] {
    // At start-up, a reminder time still in the future restarts the snooze timer instead of
    // showing the sign.
    if (pet_.prefs().millis(Pref::UpdateSnooze) > double(pet_.loop().wallMs())) scheduleSnooze();
  });
}

// The timer is cancelled so it cannot fire into a destroyed object. The views are hidden only if
// they still hold this object's content.
PetUpdate::~PetUpdate() {
  pet_.loop().cancel(snoozeTimer_);
  // The views outlive the contents they hold.
  if (views_.cardContent() == &card_) views_.hideCard();
  if (views_.bubbleContent() == &sign_) views_.hideBubble();
}

void PetUpdate::setOffer(std::optional<UpdateInfo> info) {
  updateInfo_ = std::move(info);
  // Emits on every call, even when the version is unchanged. An empty version means no offer.
  emit offeredChanged(updateInfo_ ? updateInfo_->version : QString());
}

void PetUpdate::onUpdateEvent(const QJsonValue& payload, bool ready) {
  const UpdateInfo info = updateInfoFrom(payload.toObject());
  // A ready event marks the download as done. An available event for another version than the one
  // on offer clears that mark. While forced, the flags still update but the offer is not replaced.
  if (info.version.isEmpty()) return;  // nothing that could be offered
  if (ready) {
    updateReady_ = true;
  } else if (updateInfo_ && updateInfo_->version != info.version) {
    // A different version than the one downloaded: it still has to be fetched.
    updateReady_ = false;
  }
  if (updateForced_) return;
  offerUpdate(info, false);
}

void PetUpdate::offerUpdate(const UpdateInfo& info, bool forced) {
  Prefs& prefs = pet_.prefs();
  // A skipped version is ignored only for ordinary offers; a forced offer is never skipped.
  if (!forced && info.version == prefs.text(Pref::SkipVersion).value_or(QString())) return;
  setOffer(info);
  // std::exchange makes forced() fire only on the first forced offer.
  if (forced && !std::exchange(updateForced_, true)) emit this->forced();
  if (!forced && prefs.millis(Pref::UpdateSnooze) > double(pet_.loop().wallMs())) {
    scheduleSnooze();  // the tray marks it; the sign waits
    return;
  }
  if (forced) return showUpdateCard();
  views_.hideCard();
  // The pet cheers only if the sign actually appeared and it is not asleep.
  if (sign_.show(info, updateReady_) && pet_.state().mode != PetMode::sleep)
    pet_.react(QStringLiteral("happy"));
}

void PetUpdate::showUpdateCard() {
  // With an offer already known, the card opens without asking the updater.
  if (updateInfo_) return openCard();
  QPointer<PetUpdate> self(this);
  // The card that comes with the answer answers the user who asked, if one did.
  const bool asked = views_.userTurn();
  pet_.native().updateCheck([self, asked](const Result<UpdateInfo>& r) {
    if (!self) return;
    if (!r.ok) return self->views_.showHint(kCheckFailed, CHECK_FAIL_MS);
    if (!r.value || r.value->version.isEmpty())
      return self->views_.showHint(kUpToDate, NO_UPDATE_MS);
    self->setOffer(*r.value);
    if (!asked) return self->openCard();
    // When the user asked, the card opens through forUser, so it answers that user's turn.
    self->views_.forUser([&] { self->openCard(); });
  });
}

void PetUpdate::openCard() {
  views_.hideBubble();
  // While an install or restart runs, the card shows its busy text instead of the offer.
  if (!running_.isEmpty()) return card_.busy(running_);
  card_.show(updateCardText(*updateInfo_, updateForced_, updateReady_, pet_.account().session()));
}

void PetUpdate::cardDismissed() {
  views_.hideCard();
  if (updateInfo_ && !updateForced_ && !views_.bubbleShown()) sign_.showSmall();
}

void PetUpdate::updateAction(const QString& action) {
  // "now" and "apply" work even when forced; "tonight" and "skip" need an ordinary offer.
  if (action == QLatin1String("now")) return installUpdate();
  if (action == QLatin1String("apply")) {
    if (!running_.isEmpty()) return;
    running_ = kRestarting;
    card_.busy(kRestarting);
    QPointer<PetUpdate> self(this);
    pet_.native().updateApply([self](const CallResult& r) {
      // On success the updater restarts the program.
      if (!self || r.ok) return;
      self->running_.clear();
      // The card said it was restarting; it is not.
      if (self->views_.cardContent() == &self->card_) self->views_.hideCard();
      self->views_.showHint(kRestartFailed, APPLY_FAIL_MS);
    });
    return;
  }
  if (!updateInfo_ || updateForced_) return;
  if (action == QLatin1String("tonight")) {
    // The reminder time is stored in the prefs, which the start-up check reads back.
    pet_.prefs().setMillis(Pref::UpdateSnooze, double(tonight(pet_.loop().wallMs())));
    scheduleSnooze();
    views_.hideCard();
    views_.showHint(kTonight, TONIGHT_HINT_MS);
  } else if (action == QLatin1String("skip")) {
    pet_.prefs().set(Pref::SkipVersion, updateInfo_->version);
    // Skipping clears the ready mark and the offer, so offeredChanged tells the tray there is
    // none.
    updateReady_ = false;
    views_.hideCard();
    setOffer(std::nullopt);
  }
}

void PetUpdate::scheduleSnooze() {
  Loop& loop = pet_.loop();
  loop.cancel(snoozeTimer_);
  const double left = pet_.prefs().millis(Pref::UpdateSnooze) - double(loop.wallMs());
  // The wait is clamped: a time already past gives 60 s, and a time beyond SNOOZE_MAX_MS is cut to
  // it.
  const qint64 wait = qint64(std::clamp(left, double(SNOOZE_MIN_MS), double(SNOOZE_MAX_MS)));
  QPointer<PetUpdate> self(this);
  snoozeTimer_ = loop.after(wait, [self] {
    if (!self) return;
    // The id is reset first, so snoozePending reads false, and the stored reminder is cleared
    // before offering again.
    self->snoozeTimer_ = 0;
    self->pet_.prefs().set(Pref::UpdateSnooze, QStringLiteral("0"));
    // A forced offer has its card already; the sign would only cover it.
    if (self->updateInfo_ && !self->updateForced_) self->offerUpdate(*self->updateInfo_, false);
  });
}

void PetUpdate::installUpdate() {
  if (!running_.isEmpty()) return;
  running_ = kInstalling;
  card_.busy(kInstalling);
  QPointer<PetUpdate> self(this);
  pet_.native().updateInstall([self](const Result<QString>& r) {
    if (!self) return;
    self->running_.clear();
    if (!r.ok) return self->card_.failed(kInstallFailed);
    // An answer instead of a restart: there was nothing to install.
    if (self->views_.cardContent() == &self->card_) self->views_.hideCard();
    if (self->updateForced_) return self->views_.showHint(kTooOld, 0);
    self->updateReady_ = false;
    self->setOffer(std::nullopt);
    self->views_.showHint(kUpToDate, NO_UPDATE_MS);
  });
}

// Needs a session. The session is read again after systemInfo answers, since it may have changed
// meanwhile. The update is forced only if the updater finds a version; otherwise only kTooOld is
// shown.
void PetUpdate::checkMinVersion() {
  if (!pet_.account().session()) return;
  QPointer<PetUpdate> self(this);
  pet_.native().systemInfo([self](const Result<SystemInfo>& info) {
    if (!self || !info.ok || !info.value) return;
    const auto& session = self->pet_.account().session();
    if (!session || !mustUpdate(info.value->app_version, session->min_version)) return;
    self->pet_.native().updateCheck([self](const Result<UpdateInfo>& r) {
      if (!self || !r.ok) return;
      if (r.value && !r.value->version.isEmpty()) return self->offerUpdate(*r.value, true);
      self->views_.showHint(kTooOld, 0);
    });
  });
}

}  // namespace kv
