// Perch watch, placed perches, falling and jumping, work-area refresh and the busy screen.
#include "ui/pet-window/pet_perch.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cmath>

#include "ui/pet-window/pet_window.h"

namespace kv {

const QString PetPerch::kFallText = QStringLiteral("哎呀，掉下来了");

namespace {
// A range that lost its room (lo > hi) still yields a position: its left end.
double clampInto(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

bool usableArea(const WorkArea& a) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.width) &&
         std::isfinite(a.height) && a.width > 0 && a.height > 0;
}
}  // namespace

PetPerch::PetPerch(PetWindow& pet) : pet_(pet) {
  // The watches start with the other timers once the pet has booted. Screen changes are
  // followed from the first moment: start-up may wait long for the account's pictures, and a
  // change meanwhile would leave the pet off screen until the timed refresh.
  connect(&pet_, &PetWindow::booted, this, &PetPerch::start);
  if (!qGuiApp) return;
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
    followScreen(s);
    screensChanged();
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, &PetPerch::screensChanged);
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &PetPerch::screensChanged);
  for (QScreen* s : QGuiApplication::screens()) followScreen(s);
}

PetPerch::~PetPerch() {
  Loop& loop = pet_.loop();
  loop.cancel(watchTimer_);
  loop.cancel(screenTimer_);
  loop.cancel(areaTimer_);
  loop.cancel(screensTimer_);
}

void PetPerch::every(qint64 ms, TimerId& slot, void (PetPerch::*fn)()) {
  QPointer<PetPerch> self(this);
  // Up to half early, so the watches share the frame loop's wake-ups: a resting pet's frames
  // come up to 300 ms apart. The loop takes the last of its wake-ups before the watch's time.
  slot = pet_.loop().afterShared(ms, ms / 2, [self, ms, &slot, fn] {
    if (!self) return;
    self->every(ms, slot, fn);  // the next run does not wait for this one's replies
    (self->*fn)();
  });
}

void PetPerch::start() {
  if (watchTimer_ != 0) return;  // started once
  every(SCREEN_MS, screenTimer_, &PetPerch::watchScreen);
  // The timed refresh stays as the safety net for changes nobody announces.
  every(AREA_MS, areaTimer_, &PetPerch::refreshArea);
  every(WATCH_MS, watchTimer_, &PetPerch::watchWindow);
}

void PetPerch::followScreen(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, this, &PetPerch::screensChanged);
  connect(screen, &QScreen::availableGeometryChanged, this, &PetPerch::screensChanged);
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, &PetPerch::screensChanged);
  connect(screen, &QScreen::physicalDotsPerInchChanged, this, &PetPerch::screensChanged);
}

void PetPerch::screensChanged() {
  Loop& loop = pet_.loop();
  loop.cancel(screensTimer_);
  QPointer<PetPerch> self(this);
  screensTimer_ = loop.after(SCREENS_SETTLE_MS, [self] {
    if (!self) return;
    self->screensTimer_ = 0;
    self->pet_.refreshArea([self] {
      if (self) self->toNewFloor();
    });
  });
}

bool PetPerch::watchBlocked() const {
  // Every mode that cannot play, and fetching: the pet is running after the ball.
  const PetWindowState& s = pet_.state();
  return s.pressed || !pet_.canPlay() || s.mode == PetMode::fetch;
}

void PetPerch::watchWindow() {
  const PetWindowState& s = pet_.state();
  if (watchBlocked()) return;
  if (s.perch.isWindow() && s.perch.placed) return watchPlaced();
  if (!pet_.prefs().on(Pref::Perch) || pausedUntil_ > double(pet_.loop().wallMs())) {
    if (s.perch.isWindow()) fall(false);
    return;
  }
  QPointer<PetPerch> self(this);
  pet_.native().frontWindow([self](const Result<WindowRecord>& r) {
    if (self && r.ok) self->onFront(r.value);
  });
}

void PetPerch::onFront(const std::optional<WindowRecord>& front) {
  const PetWindowState& s = pet_.state();
  // The reply came later: a drag, a placement or a mode change may have happened meanwhile.
  if (watchBlocked() || !pet_.canPlay() || (s.perch.isWindow() && s.perch.placed)) return;
  lastFrontId_ = front ? front->id : 0;
  if (skipFront_ != 0 && skipFront_ != lastFrontId_) skipFront_ = 0;

  if (front && !front->fullscreen) {
    const double cx = front->x + front->width / 2, cy = front->y + 10;
    const WorkArea& a = s.area;
    if (cx < a.x || cx > a.x + a.width || cy < a.y || cy > a.y + a.height) {
      QPointer<PetPerch> self(this);
      const WindowRecord record = *front;
      pet_.native().monitorAreaAt(cx, cy, [self, record](const Result<WorkArea>& r) {
        if (!self) return;
        const PetWindowState& st = self->pet_.state();
        if (self->watchBlocked() || !self->pet_.canPlay() ||
            (st.perch.isWindow() && st.perch.placed))
          return;
        const bool other = r.ok && r.value && usableArea(*r.value);
        self->decide(record, other ? *r.value : st.area);
      });
      return;
    }
  }
  decide(front, s.area);
}

void PetPerch::decide(const std::optional<WindowRecord>& front, const WorkArea& nextArea) {
  const PetWindowState& s = pet_.state();
  if (watchWith_ != 0 && (!front || front->id != watchWith_)) watchWith_ = 0;
  Perch next = perchFor(front, nextArea, BoxSize{pet_.boxW(), pet_.boxH()});
  if (next.isWindow() && next.id == watchWith_) next.video = true;

  if (!next.isWindow()) {
    candidate_.reset();
    if (s.perch.isWindow()) fall(true);
    return;
  }
  if (s.perch.isWindow() && s.perch.id == next.id) {
    if (next.video != s.perch.video) return pet_.perchOn(next);
    if (perchMoved(s.perch, next) < FOLLOW_LIMIT) {
      pet_.followPerch(next);
    } else {
      fall(true);
    }
    return;
  }
  if (s.mode == PetMode::sleep || s.cardShown || next.id == skipFront_) return;
  const qint64 now = pet_.loop().wallMs();
  if (!candidate_ || candidate_->id != next.id) {
    candidate_ = Candidate{next.id, now};
    return;
  }
  if (now - candidate_->since < CANDIDATE_MS) return;
  candidate_.reset();
  pet_.enterArea(nextArea);  // the pet changes monitor with the window
  pet_.perchOn(next);
}

void PetPerch::lifting() {
  const Perch& from = pet_.state().perch;
  skipFront_ = from.isWindow() ? from.id : lastFrontId_;
}

void PetPerch::placedByHand() {
  skipFront_ = 0;
  candidate_.reset();
}

void PetPerch::watchPlaced() {
  QPointer<PetPerch> self(this);
  pet_.native().windowList([self](const Result<std::vector<WindowRecord>>& r) {
    if (self && r.ok && r.value) self->onPlacedList(*r.value);
  });
}

void PetPerch::onPlacedList(const std::vector<WindowRecord>& list) {
  const PetWindowState& s = pet_.state();
  if (s.pressed || !pet_.canPlay() || !(s.perch.isWindow() && s.perch.placed)) return;
  const double feetX = s.winX + pet_.boxX() + pet_.boxW() / 2;
  const PlacedCheck c = placedCheck(list, s.perch, feetX, s.area);
  // A window moved off this monitor leaves no edge to stand on.
  if (c.state != PlacedState::ok || c.next.right - c.next.left < pet_.boxW()) return fall(true);
  const double d = perchMoved(s.perch, c.next);
  if (d == 0) return;
  if (d < FOLLOW_LIMIT) return pet_.followPerch(c.next);
  fall(true);
}

void PetPerch::fall(bool sayIt) {
  if (!pet_.fall()) return;  // stepped down without a fall
  if (sayIt && !pet_.quietNow() && !pet_.state().bubbleShown) emit hint(kFallText, FALL_HINT_MS);
}

void PetPerch::refreshArea() {
  QPointer<PetPerch> self(this);
  pet_.refreshArea([self] {
    if (self) self->rescueOffScreen();
  });
}

// A new area normally takes effect at the next move. A pet resting on the floor of a
// monitor that is gone would stay off every screen until then, so it comes back at once.
void PetPerch::rescueOffScreen() {
  const PetWindowState& s = pet_.state();
  if (s.perch.isWindow() || s.pressed) return;
  // On the floor and not after the ball, which moves the window by itself.
  if (!modes::onGround(s.mode) || s.mode == PetMode::fetch) return;
  const WorkArea& a = s.area;
  const double left = s.winX + pet_.boxX(), top = s.winY + pet_.boxY();
  const bool offX = left + pet_.boxW() <= a.x || left >= a.x + a.width;
  const bool offY = top + pet_.boxH() <= a.y || top >= a.y + a.height;
  if (offX || offY) pet_.standAt(s.winX);
}

// After a screen change a pet resting on the floor stands on the new floor line at once; one
// on a window is checked by the next perch watch.
void PetPerch::toNewFloor() {
  const PetWindowState& s = pet_.state();
  pet_.debugLog(QStringLiteral("screens changed: area %1,%2 %3x%4 window %5,%6 mode %7%8%9%10")
                    .arg(s.area.x)
                    .arg(s.area.y)
                    .arg(s.area.width)
                    .arg(s.area.height)
                    .arg(s.winX)
                    .arg(s.winY)
                    .arg(modeName(s.mode))
                    .arg(s.perch.isWindow() ? QStringLiteral(" perched") : QString())
                    .arg(s.pressed ? QStringLiteral(" pressed") : QString())
                    .arg(s.busyScreen ? QStringLiteral(" hidden") : QString()));
  if (s.perch.isWindow() || s.pressed || s.busyScreen) return;
  // On the floor and not after the ball, which moves the window by itself.
  if (!modes::onGround(s.mode) || s.mode == PetMode::fetch) return rescueOffScreen();
  const double x = clampInto(s.winX, pet_.minX(), pet_.maxX()), y = pet_.floorY();
  if (x != s.winX || y != s.winY) pet_.standAt(x);
}

void PetPerch::watchScreen() {
  QPointer<PetPerch> self(this);
  pet_.native().screenLocked([self](const Result<bool>& locked) {
    if (!self || !locked.ok) return;
    self->pet_.setLocked(locked.value.value_or(false));
    self->pet_.native().foregroundBusy([self](const Result<bool>& busy) {
      if (self && busy.ok) self->onScreen(busy.value.value_or(false));
    });
  });
}

void PetPerch::onScreen(bool busy) {
  const PetWindowState& s = pet_.state();
  if (busy && pet_.prefs().on(Pref::HideBusy)) {
    // Refused while the pet is in the user's hand or the air: the next watch tries again.
    if (!s.busyScreen) pet_.hideAtEdge();
  } else if (s.busyScreen) {
    // The busy screen ended, or hiding was switched off meanwhile: back whatever the switch
    // says, or the pet would stay hidden and quiet for good.
    pet_.comeBack();
    emit busyEnded();
  }
  const double dnd = pet_.dndUntil();
  if (dnd > 0 && dnd <= double(pet_.loop().wallMs()) && s.mode == PetMode::sleep) emit dndRanOut();
}

}  // namespace kv
