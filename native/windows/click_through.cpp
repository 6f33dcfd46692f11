#include "native/windows/click_through.h"

namespace kv {

ClickThroughPoller::ClickThroughPoller(WindowShell& shell, PointerSource& pointer, PetState& state,
                                       BridgePort& bus, Loop& loop)
    : shell_(shell), pointer_(pointer), state_(state), bus_(bus), loop_(loop) {}

ClickThroughPoller::~ClickThroughPoller() { loop_.cancel(timer_); }

void ClickThroughPoller::start() {
  if (!timer_) schedule();
}

void ClickThroughPoller::schedule() {
  auto pass = [this] {
    timer_ = 0;
    idle_ = false;
    poll();
    schedule();
  };
  if (!paced_) {
    // The window system hit-tests: a pass only re-applies what changed, so it may ride along
    // with another wake-up.
    idle_ = true;
    timer_ = loop_.afterShared(kShapedMs, kShapedMs / 4, pass);
    return;
  }
  // Far from the pet a pass may come a little early, with the frame loop's wake-up, rather
  // than wake the process on its own; near it keeps its exact pace.
  const qint64 ms = period();
  timer_ = ms == kFarMs ? loop_.afterShared(ms, kFarEarlyMs, pass) : loop_.after(ms, pass);
}

void ClickThroughPoller::changed() {
  // The pass runs in the wake-up that made the change; one under way sees it anyway.
  if (!idle_ || passing_) return;
  loop_.cancel(timer_);
  timer_ = 0;
  idle_ = false;
  poll();
  schedule();
}

qint64 ClickThroughPoller::period() const { return far_ && !state_.dragging ? kFarMs : kNearMs; }

void ClickThroughPoller::poll() {
  passing_ = true;
  cursor_.reset();
  paced_ = false;
  pollVisitor();
  pollPet();
  passing_ = false;
}

std::optional<PointXY> ClickThroughPoller::cursorIn(Which w) {
  paced_ = true;
  if (!cursor_) cursor_ = pointer_.cursor();
  const std::optional<ScreenPoint> c = *cursor_;
  const std::optional<PhysPoint> pos = shell_.outerPosition(w);
  const std::optional<double> scale = shell_.scaleFactor(w);
  if (!c || !pos || !scale) return std::nullopt;
  return relativeCursor(PhysPoint{double(c->x), double(c->y)}, *pos, *scale);
}

void ClickThroughPoller::apply(Which w, Through& current, Through wanted) {
  if (wanted == current) return;
  // A failed switch keeps the old state, so it is tried again next pass.
  if (shell_.setIgnoreMouse(w, wanted == Through::Passes)) current = wanted;
}

void ClickThroughPoller::pollVisitor() {
  if (!shell_.exists(Which::Visitor)) return;
  const std::optional<bool> shown = shell_.visible(Which::Visitor);
  if (!shown || !*shown) {
    visitor_ = Through::Undecided;
    return;
  }
  if (shell_.shapeMouse(Which::Visitor, state_.visitor_hits)) {
    visitor_ = Through::Shaped;
    return;
  }
  const std::optional<PointXY> c = cursorIn(Which::Visitor);
  if (!c) return;
  const bool inside = hitsAny(state_.visitor_hits, c->x, c->y);
  apply(Which::Visitor, visitor_, inside ? Through::Takes : Through::Passes);
}

void ClickThroughPoller::pollPet() {
  if (!shell_.exists(Which::Pet)) return;
  if (state_.dragging) {
    paced_ = true;  // the button is watched, and the shape comes back right after
    apply(Which::Pet, pet_, Through::Takes);
    const std::optional<bool> down = pointer_.leftButtonDown();
    // Clearing the flag here sends the event once per drag.
    if (down && !*down) {
      state_.dragging = false;
      bus_.emitEvent(event::kPetMouseUp);
    }
    return;
  }
  if (shell_.shapeMouse(Which::Pet, state_.pet_hits)) {
    pet_ = Through::Shaped;
    return;
  }
  const std::optional<PointXY> c = cursorIn(Which::Pet);
  if (!c) return;
  double width = kFallbackWidth, height = kFallbackHeight;
  const std::optional<PhysSize> size = shell_.innerSize(Which::Pet);
  const std::optional<double> scale = shell_.scaleFactor(Which::Pet);
  if (size && scale && *scale > 0) {
    width = size->w / *scale;
    height = size->h / *scale;
  }
  far_ = farFrom(c->x, c->y, width, height);
  const bool inside = hitsAny(state_.pet_hits, c->x, c->y);
  apply(Which::Pet, pet_, inside ? Through::Takes : Through::Passes);
}

TopmostKeeper::~TopmostKeeper() { loop_.cancel(timer_); }

void TopmostKeeper::start() {
  if (timer_) return;
  timer_ = loop_.afterShared(kPeriodMs, kPeriodMs / 4, [this] {
    timer_ = 0;
    keep();
    start();
  });
}

void TopmostKeeper::keep() {
  // Raising over a full-screen game or presentation would fight it for the top.
  if (shell_.fullscreenInFront()) return;
  if (shell_.exists(Which::Pet)) shell_.keepOnTop(Which::Pet);
  if (shell_.exists(Which::Visitor) && shell_.visible(Which::Visitor).value_or(false))
    shell_.keepOnTop(Which::Visitor);
}

}  // namespace kv
