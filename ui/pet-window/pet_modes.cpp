// The pet window's modes and the named transitions between them, and the plays they start.
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/pet-window/pet_surface.h"
#include "ui/pet-window/pet_window.h"

namespace kv {

namespace {
// Returns lo whenever lo exceeds hi, since the max is taken last; for example clampTo(5, 0, 3)
// gives 3, and clampTo(5, 4, 2) gives 4.
double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

// The mode is stored before modeChanged is emitted, so slots already see the new mode. The signal
// fires only on a real change. Leaving air drops the physics body, and leaving walk ends any room
// walk.
void PetWindow::setMode(PetMode m) {
  const PetMode from = s_.mode;
  s_.mode = m;
  if (m != PetMode::air) s_.body.reset();
  if (m != PetMode::walk) s_.roomWalk = false;
  if (from != m) emit modeChanged(from, m);
}

// Callers set the mode first: both the sleep-mark check and the striding choice below read
// s_.mode.
void PetWindow::setPlay(const QString& key, double ms) {
  const actor::Look& look = actor_.look();
  engine::Play play = engine::resolve(look.choreoOrNull(), look.actions, key, ms);
  if (s_.mode != PetMode::sleep && mark_ && !mark_->text().isEmpty()) clearMark();
  const std::optional<PetRecord>& pet = account_.pet();
  const QString sleeping = pet ? (pet->sleeping ? "true" : "false") : "-";
  debugLog(QStringLiteral("play mode=%1 key=%2->%3 frames=%4 ms=%5 sleeping=%6")
               .arg(modeName(s_.mode), key, play.key, play.frames)
               .arg(std::isfinite(play.ms) ? qint64(std::llround(play.ms)) : -1)
               .arg(sleeping));
  const double start = double(loop_.nowMs());
  // A play with no positive length leaves modeUntil at 0, which endOfPlay treats as never ending.
  // Walk, sleep, held, hide and air plays rely on this.
  s_.modeUntil = play.ms > 0 ? start + play.ms : 0;
  // Walking holds each walk frame at least WALK_FRAME_MS; fetching and leaving show the same
  // frames at the play's own pace.
  const bool striding = s_.mode == PetMode::walk && play.frames == QLatin1String("walk");
  // Only a walk in walk mode gets the held frame pace; fetch and leaving also use "walk" frames
  // but keep the play's own pace.
  actor_.startPlay(std::move(play), start,
                   striding ? actor::FramePace{WALK_FRAME_MS, WALK_FRAME_MS} : actor::FramePace{});
}

bool PetWindow::onGround() const { return modes::onGround(s_.mode); }

void PetWindow::startWalk() {
  if (!onGround()) return;
  // On a video window or while a card is shown, the pet stays put instead of walking.
  if (s_.perch.isWindow() && s_.perch.video) return startIdle();
  if (s_.cardShown) return startIdle();
  setMode(PetMode::walk);
  s_.roomWalk = false;
  setPlay(QStringLiteral("walk"), 0);
  s_.walkUntil = double(loop_.nowMs()) + draw(WALK_MS_MIN, WALK_MS_MAX);
}

void PetWindow::startIdle() {
  if (!onGround()) return;
  setMode(PetMode::idle);
  if (s_.perch.isWindow() && s_.perch.video &&
      engine::frameCount(actor_.look().actions, "lie") > 0) {
    setPlay(QStringLiteral("lie"), draw(REST_MS_MIN, REST_MS_MAX));
    return;
  }
  // One roll decides both branches: below REST_CHANCE it rests if it has sit or lie frames,
  // otherwise below EXTRA_CHANCE it tries an idle extra.
  const double roll = rand_();
  QStringList rest;
  for (const char* k : {"sit", "lie"})
    if (engine::frameCount(actor_.look().actions, k) > 0) rest << QString::fromLatin1(k);
  if (roll < REST_CHANCE && !rest.isEmpty()) {
    // The min guards against rand_ returning 1. With both sit and lie present, a draw of 0.7 gives
    // index 1, which is "lie".
    const int i = std::min<int>(int(rest.size()) - 1, int(rand_() * rest.size()));
    setPlay(rest[std::max(0, i)], draw(REST_MS_MIN, REST_MS_MAX));
    return;
  }
  QString extra = roll < EXTRA_CHANCE
                      ? engine::pickIdle(actor_.look().choreoOrNull(), emotionKey(), rand_)
                      : QString();
  // An extra equal to the last one is dropped, and lastExtra then becomes empty. The same extra
  // can't play twice in a row, but it may play again after a plain idle.
  if (extra == s_.lastExtra) extra.clear();
  s_.lastExtra = extra;
  if (!extra.isEmpty()) {
    setPlay(extra, -1);
  } else {
    setPlay(QStringLiteral("idle"), draw(IDLE_MS_MIN, IDLE_MS_MAX));
  }
}

void PetWindow::react(const QString& key) {
  if (!onGround()) return;
  setMode(PetMode::react);
  setPlay(key, -1);
}

void PetWindow::sleep() {
  // Off the ground the wish is only noted; landed, comeBack and roomStep pick it up once the pet
  // is down.
  if (!onGround()) {
    s_.sleepAsked = true;
    return;
  }
  s_.sleepAsked = false;
  setMode(PetMode::sleep);
  setPlay(QStringLiteral("sleep"), 0);
  setMark(QStringLiteral("z Z"), QStringLiteral("mark sleep"));
}

void PetWindow::wake() {
  s_.sleepAsked = false;
  if (s_.mode == PetMode::sleep) startIdle();
}

void PetWindow::endOfPlay(double now) {
  // Runs only once a timed play has ended. The sleep checks come first, so a pet that should sleep
  // never walks off.
  if (s_.modeUntil <= 0 || now < s_.modeUntil) return;
  if (account_.petSleeping() || dndActive()) return sleep();
  const QString& k = actor_.play().key;
  const bool quiet =
      k == QLatin1String("idle") || k == QLatin1String("sit") || k == QLatin1String("lie");
  if (quiet && rand_() < WALK_CHANCE && roamOn()) {
    if (rand_() < TURN_CHANCE) turnRound();
    return startWalk();
  }
  // A reaction or extra play goes back to a plain timed idle instead of through startIdle, so it
  // can't chain straight into another extra.
  if (!quiet) {
    setMode(PetMode::idle);
    return setPlay(QStringLiteral("idle"), draw(IDLE_MS_MIN, IDLE_MS_MAX));
  }
  startIdle();
}

void PetWindow::walkStep(double now) {
  // A room walk bypasses the usual roaming rules, including the sleep and roam-off checks, until
  // it reaches the views' range.
  if (s_.roomWalk) return roomStep();
  if (account_.petSleeping()) return sleep();
  if (!roamOn()) return startIdle();
  if (stepInForViews()) return;
  double nx = s_.winX + WALK_SPEED * actor_.dir();
  const auto [lo, hi] = walkRange();
  // At an edge the pet turns and switches to idle, but the clamped move still happens. The
  // walkUntil check then skips because the mode is no longer walk.
  if (nx <= lo || nx >= hi) {
    turnRound();
    nx = clampTo(nx, lo, hi);
    startIdle();
  }
  moveWindow(nx, floorY());
  if (s_.mode == PetMode::walk && now >= s_.walkUntil) startIdle();
}

void PetWindow::landed(const QString& reaction) {
  // Idle is set first because held and air are not on the ground, and react and sleep refuse any
  // mode that isn't.
  setMode(PetMode::idle);
  if (s_.sleepAsked) return sleep();
  react(reaction);
}

std::pair<double, double> PetWindow::walkRange() const {
  const double lo = minX(), hi = maxX();
  if (!s_.viewSpan) return {lo, hi};
  // viewSpan holds the views' offsets from the window's x. With area x 0, width 1920 and span
  // (-100, 300), window x may range over 100..1620, intersected with the perch range.
  const double vlo = s_.area.x - s_.viewSpan->first;
  const double vhi = s_.area.x + s_.area.width - s_.viewSpan->second;
  // A screen narrower than the views, or a perch that does not reach where they fit: the
  // plain range.
  const double nlo = std::max(lo, vlo), nhi = std::min(hi, vhi);
  if (vlo > vhi || nlo > nhi) return {lo, hi};
  return {nlo, nhi};
}

void PetWindow::viewsShown(bool bubble, bool card, std::optional<std::pair<double, double>> span) {
  s_.bubbleShown = bubble;
  s_.cardShown = card;
  // Bubble and card flags are always stored, but an unchanged span needs no shift or step-in.
  if (span == s_.viewSpan) return;
  s_.viewSpan = span;
  if (shiftForViews()) {
    emit moved();
    // The window is moved at once, so the shifted drawing and the window's new x land together.
    mover_.move(windowX(), s_.winY, true);
  }
  stepInForViews();
}

bool PetWindow::shiftForViews() {
  double shift = 0;
  if (s_.viewSpan) {
    // The least shift that brings the views' span onto the work area (none for views wider
    // than the screen), in whole pixels so that the pet drawn the other way keeps its pixels.
    const double lo = std::ceil(s_.area.x - (s_.winX + s_.viewSpan->first));
    const double hi = std::floor(s_.area.x + s_.area.width - (s_.winX + s_.viewSpan->second));
    // Clamping 0 into [lo, hi] gives the smallest shift. For example, winX 50, span first -100 and
    // area x 0 give lo 50; with width 1920 and second 300, hi is 1570, so the shift is 50.
    if (lo <= hi) shift = clampTo(0, lo, hi);
    // The pet stays inside the window: a pet carried past the screen's edge takes its views
    // along.
    const actor::BoxGeometry b = box();
    // The second clamp keeps the pet's box inside the client width and wins over the first. The
    // surface is then drawn at -shift to match.
    shift = clampTo(shift, std::ceil(b.x + b.w - clientW()), std::floor(b.x));
  }
  if (shift == s_.viewShift) return false;
  s_.viewShift = shift;
  if (surface_) surface_->move(-int(shift), 0);
  return true;
}

bool PetWindow::stepInForViews() {
  // Only an idle, walking or sleeping pet that isn't held and isn't already room-walking steps in,
  // and only when its x lies outside walkRange.
  if (!s_.viewSpan || s_.pressed || s_.roomWalk) return false;
  if (s_.mode != PetMode::idle && s_.mode != PetMode::walk && s_.mode != PetMode::sleep)
    return false;
  const auto [lo, hi] = walkRange();
  if (s_.winX >= lo && s_.winX <= hi) return false;
  // A sleeping pet gets up, steps in and lies down again.
  if (s_.mode == PetMode::sleep) s_.sleepAsked = true;
  setMode(PetMode::walk);
  s_.roomWalk = true;
  // Faces toward the range: rightward when left of lo, leftward otherwise.
  actor_.face(s_.winX < lo ? 1 : -1);
  setPlay(QStringLiteral("walk"), 0);
  return true;
}

void PetWindow::roomStep() {
  const auto [lo, hi] = walkRange();
  const double target = clampTo(s_.winX, lo, hi);
  const double left = target - s_.winX;
  if (left != 0) {
    // Towards the target, wherever a change of the views or the screen has put it.
    actor_.face(left < 0 ? -1 : 1);
    // Steps at ROOM_SPEED and snaps onto the target once within one step, so it never overshoots
    // and keeps the target exact for the check below.
    moveWindow(std::abs(left) <= ROOM_SPEED ? target : s_.winX + ROOM_SPEED * actor_.dir(),
               floorY());
  }
  if (s_.winX != target) return;
  s_.roomWalk = false;
  if (s_.sleepAsked || account_.petSleeping() || dndActive()) return sleep();
  startIdle();
}

void PetWindow::airStep(double now) {
  // A missing body or a flight longer than AIR_LIMIT_MS drops the pet straight onto the floor as a
  // safety fallback.
  if (!s_.body || now - s_.airSince > AIR_LIMIT_MS) {
    s_.body.reset();
    moveWindow(s_.winX, floorY(), true);
    debugLog(QStringLiteral("air fallback"));
    landed(QStringLiteral("happy"));
    return;
  }
  const engine::StepOutcome res = engine::bodyStep(*s_.body);
  moveWindow(s_.body->x, floorY() - s_.body->lift, true);
  // Small impacts play no landing steps. The largest-so-far rule doesn't apply: the last impact
  // above the threshold is the one kept for the settle check.
  if (res.landed && res.impact > LAND_IMPACT_MIN) {
    actor_.land(engine::landSteps(engine::impactLevel(res.impact)), now);
    s_.lastImpact = res.impact;
  }
  if (res.settled) {
    s_.body.reset();
    // The settled x is saved so the pet reappears there.
    prefs_.set(Pref::X, QString::number(std::llround(s_.winX)));
    debugLog(QStringLiteral("landed impact=%1").arg(s_.lastImpact, 0, 'f', 1));
    const bool crash = engine::impactLevel(s_.lastImpact) == engine::ImpactLevel::crash;
    s_.lastImpact = 0;
    landed(crash ? QStringLiteral("shake") : QStringLiteral("happy"));
  }
}

void PetWindow::leaveStep() {
  const double nx = s_.winX + LEAVE_SPEED * actor_.dir();
  // The trip begins only once the window is a full box width past either end of the range, i.e.
  // fully off the perch.
  if (nx <= minX() - boxW() || nx >= maxX() + boxW()) {
    setMode(PetMode::away);
    emit leftForTrip();
    return;
  }
  moveWindow(nx, floorY());
}

void PetWindow::setPressed(bool pressed) { s_.pressed = pressed; }

bool PetWindow::pickUp() {
  if (s_.mode == PetMode::away || s_.mode == PetMode::held) return false;
  // Hiding ends in the hand; the busy screen stays until it ends.
  s_.pressed = true;
  // Picking up detaches the pet from any perch; a later perchOn, putDown or launch sets where it
  // ends up.
  s_.perch = Perch{};
  setMode(PetMode::held);
  setPlay(QStringLiteral("pet"), 0);
  return true;
}

void PetWindow::carry(double x, double y, double dx) {
  if (s_.mode != PetMode::held) return;
  engine::swingDrive(s_.swing, dx);
  // y is capped at floorY, so a drag can lift the pet but never push it below its floor.
  moveWindow(x, std::min(floorY(), y), true);
}

void PetWindow::launch(double x, double lift, double vx, double vy) {
  launch(engine::bodyNew(x, lift, vx, vy, minX(), maxX()));
}

void PetWindow::launch(const engine::Body& body) {
  if (s_.mode == PetMode::leaving || s_.mode == PetMode::away || s_.mode == PetMode::hide) return;
  s_.pressed = false;
  setMode(PetMode::air);
  s_.body = body;
  // airSince starts the AIR_LIMIT_MS timer that airStep checks.
  s_.airSince = double(loop_.nowMs());
  setPlay(QStringLiteral("happy"), 0);
}

void PetWindow::putDown(double x) {
  if (s_.mode == PetMode::leaving || s_.mode == PetMode::away || s_.mode == PetMode::hide) return;
  s_.pressed = false;
  moveWindow(x, floorY(), true);
  actor_.land(engine::landSteps(engine::ImpactLevel::soft), double(loop_.nowMs()));
  landed(QStringLiteral("happy"));
}

void PetWindow::perchOn(const Perch& next) {
  // Held pets may be handed a perch too, since that is how a drop onto a window arrives.
  if (!canPlay() && s_.mode != PetMode::held) return;
  s_.perch = next;
  const double x =
      next.isWindow() && next.video ? maxX() - VIDEO_INSET : clampTo(s_.winX, minX(), maxX());
  const double lift = floorY() - s_.winY;
  // When the pet stands more than DIRECT_LIFT above the new floor, it falls there with no initial
  // velocity instead of being placed.
  if (lift > DIRECT_LIFT) return launch(x, lift, 0, 0);
  if (next.isWindow() && next.video) {
    s_.pressed = false;
    moveWindow(x, floorY(), true);
    actor_.land(engine::landSteps(engine::ImpactLevel::soft), double(loop_.nowMs()));
    setMode(PetMode::idle);
    if (s_.sleepAsked) return sleep();
    // Idle is set first so startIdle and sleep pass their on-ground check.
    return startIdle();  // lies down at the corner
  }
  putDown(x);
}

void PetWindow::followPerch(const Perch& next) {
  // The pet moves by as much as the perch's left edge moved. The perch is recorded even in the
  // air, so a later landing uses the new floor.
  const double dx = next.left - s_.perch.left;
  s_.perch = next;
  if (!onGround()) return;
  const double x = clampTo(s_.winX + dx, minX(), maxX()), y = floorY();
  if (x != s_.winX || y != s_.winY) moveWindow(x, y, true);
}

bool PetWindow::fall() {
  s_.perch = Perch{};
  if (!onGround()) return false;
  const double x = clampTo(s_.winX, minX(), maxX());
  const double lift = floorY() - s_.winY;
  // Returns true only when the pet is sent into the air; a small drop is placed directly on the
  // floor.
  if (lift <= DIRECT_LIFT) {
    moveWindow(x, floorY(), true);
    return false;
  }
  launch(x, lift, 0, 0);
  return true;
}

void PetWindow::enterArea(const WorkArea& area) { s_.area = area; }

bool PetWindow::hideAtEdge() {
  if (s_.pressed || !modes::mayHide(s_.mode)) return false;
  // busyScreen is set even when the pet can't move there, so comeBack always has it to clear.
  s_.busyScreen = true;
  // A pet leaving for or away on a trip is not at home to hide; it only counts as quiet.
  if (s_.mode == PetMode::leaving || s_.mode == PetMode::away || s_.mode == PetMode::hide)
    return true;
  if (s_.mode == PetMode::sleep) s_.sleepAsked = true;  // asleep again when it comes back
  setMode(PetMode::hide);
  setPlay(QStringLiteral("lie"), 0);
  // Parks the window past maxX by HIDE_SHARE of the box width, leaving that share of the pet off
  // screen.
  moveWindow(maxX() + HIDE_SHARE * boxW(), floorY(), true);
  return true;
}

void PetWindow::comeBack() {
  // The flag clears in every mode; only a hiding pet actually walks back.
  s_.busyScreen = false;
  if (s_.mode != PetMode::hide) return;
  moveWindow(maxX(), floorY(), true);
  setMode(PetMode::idle);
  if (s_.sleepAsked) return sleep();
  startIdle();
}

void PetWindow::startFetch() {
  if (!canPlay()) return;
  setMode(PetMode::fetch);
  // Fetch uses walk frames, but setPlay gives them the play's pace because the mode is fetch.
  setPlay(QStringLiteral("walk"), 0);
}

void PetWindow::face(int dir) { actor_.face(dir); }

void PetWindow::runToward(double centreX, double speed) {
  if (s_.mode != PetMode::fetch || !std::isfinite(centreX)) return;
  // gap is measured from the box's centre in screen terms. With centreX 500, winX 300, boxX 20 and
  // boxW 60, gap is 150; at speed 8 the pet steps 8, and the min stops it overshooting a near
  // ball.
  const double gap = centreX - (s_.winX + boxX() + boxW() / 2);
  actor_.face(gap >= 0 ? 1 : -1);
  const double step = std::min(speed, std::abs(gap));
  moveWindow(clampTo(s_.winX + actor_.dir() * step, minX(), maxX()), floorY());
}

void PetWindow::rest() {
  if (!onGround()) return;
  setMode(PetMode::idle);
  const bool lies = engine::frameCount(actor_.look().actions, "lie") > 0;
  setPlay(lies ? QStringLiteral("lie") : QStringLiteral("idle"), draw(REST_MS_MIN, REST_MS_MAX));
}

void PetWindow::walkOff() {
  if (!onGround()) return;
  // Half the time the walk heads the other way.
  if (rand_() < 0.5) turnRound();
  startWalk();
}

bool PetWindow::leave() {
  // A held or pressed pet can't start a trip.
  if (!canPlay() || s_.pressed) return false;
  setMode(PetMode::leaving);
  setPlay(QStringLiteral("walk"), 0);
  return true;
}

void PetWindow::goAway() {
  if (s_.mode == PetMode::away) return;
  s_.perch = Perch{};
  setMode(PetMode::away);
}

void PetWindow::comeHome() {
  if (s_.mode != PetMode::leaving && s_.mode != PetMode::away) return;
  s_.perch = Perch{};
  // A pet on the right half faces left and enters from maxX; otherwise it faces right and enters
  // from minX.
  actor_.face(s_.winX > s_.area.x + s_.area.width / 2 ? -1 : 1);
  moveWindow(actor_.dir() < 0 ? maxX() : minX(), floorY(), true);
  landed(QStringLiteral("happy"));
}

}  // namespace kv
