#include "ui/pet-window/pet_sync.h"

#include <algorithm>
#include <cmath>

#include "common/bridge_names.h"
#include "ui/api/protocol.h"
#include "ui/engine/choreo.h"
#include "ui/engine/outfit.h"
#include "ui/pet-window/pet_sleep.h"
#include "ui/pet-window/pet_window.h"

namespace kv {

const QString PetSync::kKeychainTitle = QStringLiteral("读不到绑定信息");
const QString PetSync::kKeychainSub =
    QStringLiteral("系统钥匙串没有允许读取。重新扫码绑定就好；再弹窗时点“始终允许”");
const QString PetSync::kKeychainButton = QStringLiteral("重新绑定");
const QString PetSync::kBindTitle = QStringLiteral("我是临时来陪你的柴柴");
const QString PetSync::kBindSub = QStringLiteral("扫码绑定后，就换成你在奇沃米养的那只");
const QString PetSync::kBindButton = QStringLiteral("去绑定");
const QString PetSync::kRevokedHint = QStringLiteral("已解除绑定，点我重新扫码");

namespace {

constexpr qint64 kShareMs = 500;

// Command answers through one door, so that the shape of the gateway's result is read in one
// place.
template <class R>
bool succeeded(const R& r) {
  if constexpr (requires { r.ok(); }) {
    return r.ok();
  } else {
    return r.ok;
  }
}

}  // namespace

PetSync::PetSync(PetWindow& pet, PetAccount& account, ApiClient& api, PetNotices& notices,
                 BubblePort& bubbles, PetSleep& sleep)
    : pet_(pet),
      account_(account),
      api_(api),
      notices_(notices),
      bubbles_(bubbles),
      sleep_(sleep),
      looks_(pet.images()) {}

PetSync::~PetSync() {
  pet_.loop().cancel(scheduleTimer_);
  pet_.loop().cancel(bindHintTimer_);
}

void PetSync::attach() {
  Native& n = pet_.native();
  n.listen(event::kBound, this, [this](const QJsonValue&) { bound(); });
  n.listen(event::kSettingsChanged, this, [this](const QJsonValue&) { loadSession(); });
  n.listen(event::kSessionRevoked, this,
           [this](const QJsonValue& p) { sessionRevoked(revokedPayloadFrom(p)); });
  connect(&pet_, &PetWindow::booted, this, [this] {
    // One chain for the life of the window, plus the first sync right away.
    if (scheduleTimer_ != 0) return;
    syncOnce();
    schedule();
  });
}

void PetSync::logLine(const QString& line) { pet_.debugLog(line); }

// --- Session and look

void PetSync::bound() {
  cur_ = Cursors{};
  visitCursorTaken_ = false;
  emit boundAnew();
  loadSession();
}

void PetSync::loadSession(std::function<void()> done) {
  const quint64 serial = ++sessionLoads_;
  QPointer<PetSync> self(this);
  // Only the newest load finishes; an older one still calls its done.
  auto finish = [self, serial, done](bool isBound) {
    if (!self || serial != self->sessionLoads_) {
      if (done) done();
      return;
    }
    self->account_.bound_ = isBound;
    self->loadPet([self, serial, done, isBound] {
      if (self && serial == self->sessionLoads_) {
        emit self->stateChanged();
        if (isBound) {
          self->bubbles_.hideBubble();
        } else {
          // Laying out a hint's text is the costliest part of a start: the pet comes first.
          self->pet_.whenDrawn(self, [self, serial] {
            if (!self || serial != self->sessionLoads_) return;  // a newer load decides
            if (self->api_.keychainDenied()) {
              self->showKeychainHint();
            } else {
              self->showBindHint();
              self->scheduleBindHint();
            }
          });
        }
        emit self->sessionLoaded(isBound);
      }
      if (done) done();
    });
  };
  api_.hasToken([self, serial, finish](bool has) {
    if (!self || serial != self->sessionLoads_) return finish(has);
    if (!has && self->api_.keychainDenied()) self->logLine(QStringLiteral("keychain denied"));
    self->account_.session_.reset();
    if (!has) return finish(false);
    self->api_.session([self, finish](const ApiResult<SessionInfo>& r) {
      if (!self) return finish(false);
      if (succeeded(r)) {
        self->account_.session_ = r.value;
        return finish(true);
      }
      // A revoked session has cleared the token; a network failure has not.
      self->api_.hasToken(finish);
    });
  });
}

void PetSync::loadPet(std::function<void()> done) {
  const quint64 serial = ++petLoads_;
  if (!account_.bound()) {
    account_.pet_.reset();
    return useLook(actor::LookSource::templatePet(), serial, std::move(done));
  }
  QPointer<PetSync> self(this);
  api_.pet([self, serial, done](const ApiResult<PetReply>& r) {
    if (!self || serial != self->petLoads_) {
      if (done) done();
      return;
    }
    if (!succeeded(r)) {
      // Keep what is drawn; a window without any look yet takes the template pet.
      if (!self->pet_.look().sheet)
        return self->useLook(actor::LookSource::templatePet(), serial, done);
      if (done) done();
      return;
    }
    // The record lends its name and state to the views at once; the look follows when loaded.
    self->account_.pet_ = r.value.pet;
    self->useLook(actor::LookSource::of(r.value), serial, done);
  });
}

void PetSync::useLook(const actor::LookSource& source, quint64 serial, std::function<void()> done) {
  QPointer<PetSync> self(this);
  const bool own = source.sprite.has_value();
  looks_.load(source, pet_.dpr(), this, [self, serial, own, done](const actor::LookResult& r) {
    if (!self || serial != self->petLoads_) {
      if (done) done();
      return;
    }
    PetWindow& pet = self->pet_;
    if (!r.look) {
      // The look in use stays, and so does its appearance version: the next sync that carries
      // the pet tries again. A window without any look yet takes the template pet.
      self->logLine(own ? QStringLiteral("sheet load failed: pet")
                        : QStringLiteral("sheet load failed: template"));
      if (!pet.look().sheet && own)
        return self->useLook(actor::LookSource::templatePet(), serial, done);
      if (done) done();
      return;
    }
    const QString appearance = r.look->appearance;
    const engine::Equipped equipped = r.look->equipped;
    pet.setLook(*r.look);
    if (!equipped.empty()) {
      self->looks_.loadOutfits(equipped, self,
                               [self, serial, appearance](const sprite::OutfitImages& images) {
                                 // Into the look they belong to, whatever pixel ratio it has been
                                 // loaded for since.
                                 if (!self || serial != self->petLoads_) return;
                                 actor::Look look = self->pet_.look();
                                 if (look.appearance != appearance) return;
                                 look.outfits = images;
                                 self->pet_.setLook(std::move(look));
                               });
    }
    if (done) done();
  });
}

// --- Sync

double PetSync::pollSeconds() const {
  const auto& session = account_.session();
  const double secs = pet_.quietNow() ? (session ? session->idle_poll_seconds : IDLE_POLL_S)
                                      : (session ? session->poll_seconds : POLL_S);
  return std::isfinite(secs) ? std::clamp(secs, MIN_POLL_S, MAX_POLL_S) : POLL_S;
}

void PetSync::schedule() {
  pet_.loop().cancel(scheduleTimer_);
  const double secs = pollSeconds();
  QPointer<PetSync> self(this);
  // May ride along with a wake-up of the frame loop shortly before, instead of its own.
  scheduleTimer_ = pet_.loop().afterShared(qint64(secs * 1000), kShareMs, [self] {
    if (!self) return;
    self->syncOnce([self] {
      if (self) self->schedule();
    });
  });
}

void PetSync::syncOnce(std::function<void()> done) {
  // A sync asked for while one runs is dropped, but its caller still hears the end.
  if (!account_.bound() || syncing_) {
    if (done) done();
    return;
  }
  syncing_ = true;
  QPointer<PetSync> self(this);
  auto end = [self, done] {
    if (self) self->syncing_ = false;
    if (done) done();
  };
  pet_.native().screenLocked([self, end](const Result<bool>& locked) {
    if (!self) return end();
    if (!succeeded(locked)) return end();
    self->pet_.setLocked(locked.value.value_or(false));
    if (self->pet_.state().locked) return end();
    const bool full = self->pet_.loop().wallMs() - self->lastFullSync_ > STATE_REFRESH_MS;
    self->pet_.native().userIdleSeconds([self, end, full](const Result<double>& idle) {
      if (!self) return end();
      const double secs = succeeded(idle) && idle.value ? *idle.value : AWAY_IDLE_S;
      PetWindow& pet = self->pet_;
      // A pet in the hand is not absence: only sleeping and hiding count.
      const PetMode mode = pet.state().mode;
      const bool present = secs < PRESENT_IDLE_S && !pet.quietNow() && mode != PetMode::sleep &&
                           mode != PetMode::hide;
      api::SyncArgs args;
      args.v = full ? QString() : self->cur_.v;
      args.cursor = self->cur_.cursor;
      args.acursor = self->cur_.acursor;
      args.open = notices::openIds(self->notices_.queue());
      args.vcursor = self->cur_.vcursor;
      args.present = present;
      self->api_.sync(args, [self, end, full](const ApiResult<SyncResult>& r) {
        if (!self) return end();
        // A failure ends the sync quietly; the next turn tries again.
        if (succeeded(r)) {
          if (full) self->lastFullSync_ = self->pet_.loop().wallMs();
          // A changed answer always carries its fingerprint; one without is not the
          // service's answer and is dropped whole.
          if (r.value.changed && !r.value.v.isEmpty()) self->onSyncAnswer(r.value, full);
        }
        end();
      });
    });
  });
}

void PetSync::onSyncAnswer(const SyncResult& r, bool full) {
  cur_.v = r.v;
  if (r.cursor) cur_.cursor = *r.cursor;
  if (r.acursor) cur_.acursor = *r.acursor;
  // The first visit sync only records the cursor: visits from before the start stay away. It is
  // told by the cursor having been taken, not by its value: an account's cursor may well be 0
  // until its first visit, which would otherwise be lost.
  const bool firstVisitSync = !visitCursorTaken_;
  if (r.vcursor) {
    cur_.vcursor = *r.vcursor;
    visitCursorTaken_ = true;
  }
  if (!firstVisitSync && !r.visitors.empty()) emit visitorsArrived(r.visitors);
  if (r.hasTrip) emit tripChanged(r.trip);
  if (!r.guests.empty()) emit guestsArrived(r.guests);
  notices_.close(r.closed);
  if (r.pet) applyPet(*r.pet);

  const bool quiet = pet_.quietNow();
  // An entry without an id could never be closed or told apart: it is no entry.
  std::vector<Notice> incoming;
  incoming.reserve(r.notices.size());
  for (const Notice& n : r.notices)
    if (!n.id.isEmpty()) incoming.push_back(n);
  const std::vector<Notice> fresh = notices_.accept(incoming, quiet);
  notices_.saveSeen();
  auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
  logLine(QStringLiteral("sync force=%1 changed=%2 sleeping=%3 mode=%4")
              .arg(flag(full), flag(r.changed),
                   account_.pet() ? flag(account_.pet()->sleeping) : QStringLiteral("-"),
                   modeName(pet_.state().mode)));
  sleep_.followSleep();
  const bool asleep = pet_.state().mode == PetMode::sleep;
  if (!fresh.empty() && !asleep) {
    bubbles_.showBubble(fresh);
  } else if (asleep || quiet) {
    bubbles_.showHeldBadge();
  }
  const auto& q = notices_.queue();
  logLine(QStringLiteral("notices fresh=%1 held=%2 open=%3 quiet=%4")
              .arg(asleep ? 0 : fresh.size())
              .arg(q.held.size())
              .arg(q.open.size())
              .arg(flag(quiet)));
  // An update sign is no small bubble of the notices': it stays.
  if (q.open.empty() && q.held.empty() && bubbles_.smallBubbleShown() && account_.bound())
    bubbles_.hideBubble();
  if (fresh.empty() || asleep) emit nothingBubbled();
  emit stateChanged();
}

void PetSync::applyPet(const QJsonObject& fields) {
  if (!account_.pet()) return loadPet();
  PetRecord next = *account_.pet();
  applyPetFields(next, fields);
  const bool newLook = fields.contains(QLatin1String("appearance_version")) &&
                       next.appearance_version != pet_.look().appearance;
  account_.pet_ = std::move(next);
  if (newLook) loadPet();
}

// --- Hints and revocation

void PetSync::showKeychainHint() {
  // The bind hint's repetition would cover it with the wrong advice.
  pet_.loop().cancel(bindHintTimer_);
  bindHintTimer_ = 0;
  bubbles_.showBindHint(kKeychainTitle, kKeychainSub, kKeychainButton);
}

void PetSync::showBindHint() { bubbles_.showBindHint(kBindTitle, kBindSub, kBindButton); }

void PetSync::scheduleBindHint() {
  pet_.loop().cancel(bindHintTimer_);
  QPointer<PetSync> self(this);
  bindHintTimer_ = pet_.loop().after(BIND_HINT_MS, [self] {
    if (self) self->bindHintTurn();
  });
}

void PetSync::bindHintTurn() {
  bindHintTimer_ = 0;
  if (account_.bound()) return;
  if (!modes::resting(pet_.state().mode)) showBindHint();
  scheduleBindHint();
}

void PetSync::sessionRevoked(const RevokedPayload& payload) {
  (void)payload;  // the reason is the settings window's to show
  account_.bound_ = false;
  account_.session_.reset();
  notices_.clearLists();
  ++sessionLoads_;  // a session read still on its way no longer counts
  loadPet();
  bubbles_.showHint(kRevokedHint, 0);
  scheduleBindHint();
  emit stateChanged();
}

void PetSync::markAwake() {
  if (account_.petSleeping()) account_.pet_->sleeping = false;
}

}  // namespace kv
