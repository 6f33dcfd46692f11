#pragma once
// The update offer of the pet window: a newer version found by the native updater is shown as
// a sign the pet holds up, and a click opens the update card (update now, remind tonight, skip
// this version; restart into a downloaded update). A running version below the service's
// minimum forces the offer: the card without ways out, and no notice bubbles until the update
// is done. The offered version reaches the tray through offeredChanged.

#include <QObject>
#include <QString>
#include <optional>

#include "common/loop.h"
#include "common/records.h"
#include "ui/pet-window/update/update_card.h"
#include "ui/pet-window/update/update_sign.h"

namespace kv {

class PetViews;
class PetWindow;

class PetUpdate final : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 NO_UPDATE_MS = 2000, CHECK_FAIL_MS = 2000;
  static constexpr qint64 TONIGHT_HINT_MS = 2200, APPLY_FAIL_MS = 2600;
  // A reminder never comes sooner than a minute, and never later than the loop can wait.
  static constexpr qint64 SNOOZE_MIN_MS = 60000, SNOOZE_MAX_MS = 2000000000;

  static const QString kTooOld, kUpToDate, kCheckFailed, kTonight, kInstalling, kInstallFailed,
      kRestarting, kRestartFailed;

  // Listens to the updater's events and, at window start, takes up a stored reminder.
  PetUpdate(PetWindow& pet, PetViews& views);
  ~PetUpdate() override;

  // Offers `info`; a forced offer opens the card at once and stays for the life of the window.
  void offerUpdate(const UpdateInfo& info, bool forced);
  // The card for the version on offer; with none, asks the updater first.
  void showUpdateCard();
  // A button of the card: "now", "apply", "tonight" or "skip".
  void updateAction(const QString& action);
  // Waits for the stored reminder time, then offers the version again.
  void scheduleSnooze();
  void installUpdate();
  // After a session load of a bound window: below the service's minimum version, the update
  // is forced.
  void checkMinVersion();
  // The card was closed by its cross or "下次启动再说": the offer stays, as the small sign.
  void cardDismissed();

  const std::optional<UpdateInfo>& updateInfo() const { return updateInfo_; }
  bool updateForced() const { return updateForced_; }
  bool updateReady() const { return updateReady_; }
  bool signShown() const { return sign_.shown(); }
  bool snoozePending() const { return snoozeTimer_ != 0; }

 signals:
  // The version on offer changed (empty: none).
  void offeredChanged(const QString& version);
  // The update became forced; it stays so for the life of the window.
  void forced();

 private:
  void onUpdateEvent(const QJsonValue& payload, bool ready);
  void openCard();
  void setOffer(std::optional<UpdateInfo> info);

  PetWindow& pet_;
  PetViews& views_;
  std::optional<UpdateInfo> updateInfo_;
  bool updateForced_ = false;
  bool updateReady_ = false;
  TimerId snoozeTimer_ = 0;
  // What the card says while an install or a restart runs; empty when none does. The updater
  // takes one at a time, so the card offers no second one meanwhile.
  QString running_;
  UpdateSign sign_;
  UpdateCard card_;
};

}  // namespace kv
