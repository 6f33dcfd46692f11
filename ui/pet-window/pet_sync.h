#pragma once
// The pet window in step with the service: binding and session, the pet's look, the sync
// chain and what its answers change (notices, sleep, the tray), do-not-disturb, the tray's
// ids and the hints of an unbound computer.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "common/loop.h"
#include "ui/actor/look_loader.h"
#include "ui/api/client.h"
#include "ui/api/service_records.h"
#include "ui/pet-window/bubble_port.h"
#include "ui/pet-window/pet_notices.h"

namespace kv {

class PetWindow;

class PetSync final : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 STATE_REFRESH_MS = 120000;      // a full answer at least this often
  static constexpr double POLL_S = 10, IDLE_POLL_S = 60;  // without a session
  static constexpr qint64 BIND_HINT_MS = 20 * 60 * 1000;
  static constexpr double PRESENT_IDLE_S = 120;
  static constexpr double AWAY_IDLE_S = 9999;  // the idle time when it cannot be read

  static const QString kKeychainTitle, kKeychainSub, kKeychainButton;
  static const QString kBindTitle, kBindSub, kBindButton;
  static const QString kRevokedHint;

  // What concerns built later do with the sync's results. Each may stay empty: then that part
  // of an answer is dropped.
  struct Seams {
    std::function<void()> checkMinVersion;  // bound after loadSession; not awaited
    std::function<void()> considerNeed;     // a sync bubbled nothing
    std::function<void(const std::vector<VisitRecord>&)> visitors;
    std::function<void(const std::optional<TripState>&)> trip;  // nullopt: no trip
    std::function<void(const std::vector<TripGuest>&)> guests;
    std::function<void()> dropHeldVisits;    // a new binding
    std::function<void()> showHeldVisits;    // woken without held notices
    std::function<QString()> offeredUpdate;  // the version offered, or empty
    std::function<bool()> updateShowing;     // an update sign or forced update is on show
    std::function<void()> openUpdateCard;
  };

  PetSync(PetWindow& pet, ApiClient& api, PetNotices& notices, BubblePort& bubbles);
  ~PetSync() override;

  Seams& seams() { return seams_; }

  // Listens to the binding, settings, revocation and tray events, and starts the sync chain
  // (one sync at once) when the window has booted.
  void attach();

  void loadSession(std::function<void()> done = {});
  void loadPet(std::function<void()> done = {});
  void syncOnce(std::function<void()> done = {});
  // Waits the interval that fits now, syncs, and schedules again.
  void schedule();
  void followSleep();
  void wake();
  void setDnd(double until);
  void tray(const QString& id);
  void updateTray();
  void showKeychainHint();
  void showBindHint();
  // Shows the bind hint every 20 minutes while unbound; replaces a running repetition.
  void scheduleBindHint();
  void sessionRevoked(const RevokedPayload& payload);
  // A new binding: fingerprint and cursors from scratch.
  void bound();
  // The next sync asks for a full answer.
  void wantFullSync() { lastFullSync_ = 0; }

  // The local wall-clock time of the next 08:00 after `nowMs`.
  static double nextMorning(qint64 nowMs);

  struct Cursors {
    QString v;
    double cursor = 0, acursor = 0, vcursor = 0;
  };
  const Cursors& cursors() const { return cur_; }
  qint64 lastFullSync() const { return lastFullSync_; }
  bool syncing() const { return syncing_; }
  bool bindHintRunning() const { return bindHintTimer_ != 0; }

 private:
  void onSyncAnswer(const SyncResult& r, bool full);
  void applyPet(const QJsonObject& fields);
  // Puts the look in place once its sheet loaded, its outfit pictures after; a refused sheet
  // keeps the look in use.
  void useLook(const actor::LookSource& source, quint64 serial, std::function<void()> done);
  void bindHintTurn();
  void logLine(const QString& line);

  PetWindow& pet_;
  ApiClient& api_;
  PetNotices& notices_;
  BubblePort& bubbles_;
  Seams seams_;
  Cursors cur_;
  qint64 lastFullSync_ = 0;
  bool syncing_ = false;
  quint64 sessionLoads_ = 0, petLoads_ = 0;
  TimerId scheduleTimer_ = 0, bindHintTimer_ = 0;
  actor::LookLoader looks_;
};

}  // namespace kv
