#pragma once
// The pet window in step with the service: binding and session, the pet's look, the sync
// chain and what its answers change (notices, sleep, the tray), do-not-disturb, the tray's
// ids and the hints of an unbound computer. It is the one writer of the account (bound,
// session, the pet's record), which every other part reads.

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
#include "ui/pet-window/pet_account.h"
#include "ui/pet-window/pet_notices.h"

namespace kv {

class PetWindow;
class PetSleep;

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

  // The sync interval is kept within these bounds whatever the session asks: a wild value
  // would have the pet sync every millisecond or never again.
  static constexpr double MIN_POLL_S = 2, MAX_POLL_S = 3600;

  PetSync(PetWindow& pet, PetAccount& account, ApiClient& api, PetNotices& notices,
          BubblePort& bubbles, PetSleep& sleep);
  ~PetSync() override;

  // Listens to the binding, settings and revocation events, and starts the sync chain (one
  // sync at once) when the window has booted.
  void attach();

  void loadSession(std::function<void()> done = {});
  void loadPet(std::function<void()> done = {});
  void syncOnce(std::function<void()> done = {});
  // Waits the interval that fits now, syncs, and schedules again.
  void schedule();
  // The wait before the next sync, in seconds.
  double pollSeconds() const;
  void showKeychainHint();
  void showBindHint();
  // Shows the bind hint every 20 minutes while unbound; replaces a running repetition.
  void scheduleBindHint();
  void sessionRevoked(const RevokedPayload& payload);
  // A new binding: fingerprint and cursors from scratch.
  void bound();
  // The next sync asks for a full answer.
  void wantFullSync() { lastFullSync_ = 0; }
  // The user woke the pet and the service agreed: its record says so until the next answer.
  void markAwake();
  // Asks for a full answer and syncs at once (a trip recalled or at its planned end).
  void syncFull() {
    wantFullSync();
    syncOnce();
  }

  struct Cursors {
    QString v;
    double cursor = 0, acursor = 0, vcursor = 0;
  };
  const Cursors& cursors() const { return cur_; }
  qint64 lastFullSync() const { return lastFullSync_; }
  bool syncing() const { return syncing_; }
  bool bindHintRunning() const { return bindHintTimer_ != 0; }

 signals:
  // Binding, session or pet changed (what the tray summarises).
  void stateChanged();
  // Loading the session ended; a bound computer's minimum version may be checked now.
  void sessionLoaded(bool bound);
  // A new binding: visits held for the old one are dropped.
  void boundAnew();
  // A sync bubbled nothing: the pet may mention a need.
  void nothingBubbled();
  void visitorsArrived(const std::vector<VisitRecord>& visitors);
  // The answer spoke of this pet's trip; nullopt: no trip.
  void tripChanged(const std::optional<TripState>& trip);
  void guestsArrived(const std::vector<TripGuest>& guests);

 private:
  void onSyncAnswer(const SyncResult& r, bool full);
  void applyPet(const QJsonObject& fields);
  // Puts the look in place once its sheet loaded, its outfit pictures after; a refused sheet
  // keeps the look in use.
  void useLook(const actor::LookSource& source, quint64 serial, std::function<void()> done);
  void bindHintTurn();
  void logLine(const QString& line);

  PetWindow& pet_;
  PetAccount& account_;
  ApiClient& api_;
  PetNotices& notices_;
  BubblePort& bubbles_;
  PetSleep& sleep_;
  Cursors cur_;
  qint64 lastFullSync_ = 0;
  // An answer carried the visit cursor: visits from then on are new.
  bool visitCursorTaken_ = false;
  bool syncing_ = false;
  quint64 sessionLoads_ = 0, petLoads_ = 0;
  TimerId scheduleTimer_ = 0, bindHintTimer_ = 0;
  actor::LookLoader looks_;
};

}  // namespace kv
