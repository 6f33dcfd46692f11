// Modes, plays and the frame loop of the pet window.
#include <QJsonObject>
#include <QLabel>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "ui/pet-window/pet_surface.h"
#include "ui/pet-window/pet_window.h"
#include "ui/pet-window/template_pet.h"
#include "ui/sprite/sheet.h"
#include "ui/style/style.h"

namespace kv {

// The template sheet's resource path; boot() loads it when the account's look has not come within
// BOOT_LOOK_MS, or uses the template look when there is no session to load.
const QString PetWindow::kTemplateUrl = QStringLiteral(":/static/template-pet.png");

// Names each mode for the debug log lines; a value outside the enumerators falls out of the switch
// and gives an empty string.
QString modeName(PetMode m) {
  switch (m) {
    case PetMode::idle:
      return QStringLiteral("idle");
    case PetMode::walk:
      return QStringLiteral("walk");
    case PetMode::react:
      return QStringLiteral("react");
    case PetMode::sleep:
      return QStringLiteral("sleep");
    case PetMode::held:
      return QStringLiteral("held");
    case PetMode::air:
      return QStringLiteral("air");
    case PetMode::fetch:
      return QStringLiteral("fetch");
    case PetMode::hide:
      return QStringLiteral("hide");
    case PetMode::leaving:
      return QStringLiteral("leaving");
    case PetMode::away:
      return QStringLiteral("away");
  }
  return {};
}

// When no image loader is passed, the controller makes one on the loop and owns it; images_ points
// at whichever is in use, so images() has a loader from here on. The pet starts with the
// template's frame lists and an idle play resolved without a choreography.
PetWindow::PetWindow(QWidget* window, Native& native, Prefs& prefs, Loop& loop, Rand rand,
                     sprite::ImageLoader* images)
    : window_(window), native_(native), prefs_(prefs), loop_(loop), rand_(std::move(rand)) {
  if (!images) {
    ownImages_ = std::make_unique<sprite::ImageLoader>(loop_);
    images = ownImages_.get();
  }
  images_ = images;
  s_.actions = TEMPLATE_ACTIONS;
  s_.play = engine::resolve(nullptr, s_.actions, QStringLiteral("idle"), 0);
  // Whatever ran (a press, an event, a reply) may have changed what a stretched wait was
  // planned on; then the next tick comes at the usual pace.
  waitHook_ = loop_.beforeWait([this] {
    // Compares the state now with the key taken when the wait was stretched; any difference drops
    // the long wait and schedules the next tick at the plain frame delay, without stretching
    // again.
    if (stretched_ && restKey(restAt_) != restKey_) scheduleTick(false);
  });

  // Without a window (tests, benchmarks) there is no surface and no mark, so every later use of
  // mark_ checks it first.
  if (window_) {
    window_->setStyleSheet(style::petWindowStyleSheet() + style::petViewsStyleSheet());
    // Stacking order: surface, mark; bubble and card go above them.
    surface_ = new PetSurface(*this, window_);
    surface_->show();  // the window may already be on screen
    mark_ = new QLabel(window_);
    mark_->setObjectName(QStringLiteral("mark"));
    mark_->setProperty("class", QStringLiteral("mark"));
    mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark_->setTextFormat(Qt::PlainText);
    // The mark starts at the other signs' place, as shares of the client size: a 260 by 300 client
    // puts it at (156, 90).
    mark_->move(int(clientW() * OTHER_MARK_X), int(clientH() * OTHER_MARK_Y));
    mark_->hide();
  }
}

// The pending tick and the before-wait hook are cancelled before anything else, so neither can run
// into a controller being torn down.
PetWindow::~PetWindow() {
  loop_.cancel(tickTimer_);
  loop_.cancel(waitHook_);
  // The surface and the mark belong to the window, which may outlive this controller.
  delete surface_.data();
  delete mark_.data();
}

QWidget* PetWindow::surface() const { return surface_.data(); }
QLabel* PetWindow::mark() const { return mark_.data(); }

void PetWindow::debugLog(const QString& line) { native_.debugLog(line); }

// Leaving the air always drops the body and leaving walk always ends a room walk. modeChanged
// fires only on a real change, so setting the same mode again is silent.
void PetWindow::setMode(PetMode m) {
  const PetMode from = s_.mode;
  s_.mode = m;
  if (m != PetMode::air) s_.body.reset();
  if (m != PetMode::walk) s_.roomWalk = false;
  if (from != m) emit modeChanged(from, m);
}

// Resolves the key against the choreography (when there is one) and the frame lists, clears any
// shown sign unless asleep, and restarts the play clock. The resolved length, not the one passed,
// sets the end: a positive length ends at playStart + length, anything else leaves modeUntil at 0,
// which endOfPlay reads as no end.
void PetWindow::setPlay(const QString& key, double ms) {
  s_.play = engine::resolve(s_.choreo ? &*s_.choreo : nullptr, s_.actions, key, ms);
  if (s_.mode != PetMode::sleep && mark_ && !mark_->text().isEmpty()) clearMark();
  const QString sleeping = s_.pet ? (s_.pet->sleeping ? "true" : "false") : "-";
  debugLog(QStringLiteral("play mode=%1 key=%2->%3 frames=%4 ms=%5 sleeping=%6")
               .arg(modeName(s_.mode), key, s_.play.key, s_.play.frames)
               .arg(std::isfinite(s_.play.ms) ? qint64(std::llround(s_.play.ms)) : -1)
               .arg(sleeping));
  s_.playStart = double(loop_.nowMs());
  s_.modeUntil = s_.play.ms > 0 ? s_.playStart + s_.play.ms : 0;
}

bool PetWindow::onGround() const {
  switch (s_.mode) {
    case PetMode::idle:
    case PetMode::walk:
    case PetMode::react:
    case PetMode::sleep:
    case PetMode::fetch:
      return true;
    default:
      return false;
  }
}

// A video perch or a shown card keeps the pet where it is: it idles instead of walking.
void PetWindow::startWalk() {
  if (!onGround()) return;
  if (s_.perch.isWindow() && s_.perch.video) return startIdle();
  if (s_.cardShown) return startIdle();
  setMode(PetMode::walk);
  s_.roomWalk = false;
  setPlay(QStringLiteral("walk"), 0);
  // A walk lasts a drawn 2.5 to 6 s; a draw of 0.5 gives 4250 ms.
  s_.walkUntil = double(loop_.nowMs()) + draw(WALK_MS_MIN, WALK_MS_MAX);
}

void PetWindow::startIdle() {
  if (!onGround()) return;
  setMode(PetMode::idle);
  // On a video perch the pet lies down for a rest span, but only when the look has a lying play.
  if (s_.perch.isWindow() && s_.perch.video && engine::frameCount(s_.actions, "lie") > 0) {
    setPlay(QStringLiteral("lie"), draw(REST_MS_MIN, REST_MS_MAX));
    return;
  }
  // One roll picks the branch: below 0.25 a rest (when the look has sit or lie), below 0.55 a
  // chance of an extra, above that plain idle. A roll of 0.4 tries an extra.
  const double roll = rand_();
  QStringList rest;
  for (const char* k : {"sit", "lie"})
    if (engine::frameCount(s_.actions, k) > 0) rest << QString::fromLatin1(k);
  if (roll < REST_CHANCE && !rest.isEmpty()) {
    // The min keeps a draw of exactly 1 inside the list; with sit and lie, a draw of 0.7 gives
    // index 1, lie.
    const int i = std::min<int>(int(rest.size()) - 1, int(rand_() * rest.size()));
    setPlay(rest[std::max(0, i)], draw(REST_MS_MIN, REST_MS_MAX));
    return;
  }
  QString extra = roll < EXTRA_CHANCE
                      ? engine::pickIdle(s_.choreo ? &*s_.choreo : nullptr, emotionKey(), rand_)
                      : QString();
  // The same extra twice running is dropped for plain idle; lastExtra then becomes empty, so that
  // extra may come again the time after.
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

// Off the ground the request is only remembered; landed(), comeBack(), roomStep() and perchOn()
// turn it into sleep once the pet stands again.
void PetWindow::sleep() {
  if (!onGround()) {
    s_.sleepAsked = true;
    return;
  }
  s_.sleepAsked = false;
  setMode(PetMode::sleep);
  setPlay(QStringLiteral("sleep"), 0);
  setMark(QStringLiteral("z Z"), QStringLiteral("mark sleep"));
}

// Clears a waiting request even when the pet is not asleep, so a later landing does not put it to
// sleep.
void PetWindow::wake() {
  s_.sleepAsked = false;
  if (s_.mode == PetMode::sleep) startIdle();
}

// Acts only once a play with an end has passed it. Sleep and do-not-disturb win first. After a
// quiet play (idle, sit, lie) with roaming on there is a 30% chance of walking, turning first at
// 40%; a non-quiet play returns to plain idle rather than rolling for another extra at once.
void PetWindow::endOfPlay(double now) {
  if (s_.modeUntil <= 0 || now < s_.modeUntil) return;
  if (petSleeping() || dndActive()) return sleep();
  const QString& k = s_.play.key;
  const bool quiet =
      k == QLatin1String("idle") || k == QLatin1String("sit") || k == QLatin1String("lie");
  if (quiet && rand_() < WALK_CHANCE && roamOn()) {
    if (rand_() < TURN_CHANCE) s_.dir = -s_.dir;
    return startWalk();
  }
  if (!quiet) {
    setMode(PetMode::idle);
    return setPlay(QStringLiteral("idle"), draw(IDLE_MS_MIN, IDLE_MS_MAX));
  }
  startIdle();
}

namespace {
// When lo exceeds hi, lo wins.
double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

// The room walk is checked first so sleep or roaming switched off cannot cut it short. A plain
// step is 0.55 px per tick; at a range end the direction flips, the pet idles, and the clamped
// move still goes out this tick.
void PetWindow::walkStep(double now) {
  if (s_.roomWalk) return roomStep();
  if (petSleeping()) return sleep();
  if (!roamOn()) return startIdle();
  if (stepInForViews()) return;
  double nx = s_.winX + WALK_SPEED * s_.dir;
  const auto [lo, hi] = walkRange();
  if (nx <= lo || nx >= hi) {
    s_.dir = -s_.dir;
    nx = clampTo(nx, lo, hi);
    startIdle();
  }
  moveWindow(nx, floorY());
  // Skipped when the range end already switched to idle.
  if (s_.mode == PetMode::walk && now >= s_.walkUntil) startIdle();
}

// Idle first, so the on-ground checks in sleep() and react() pass after the air or the hand.
void PetWindow::landed(const QString& reaction) {
  setMode(PetMode::idle);
  if (s_.sleepAsked) return sleep();
  react(reaction);
}

// Views in window coordinates span [a, b]; they lie on screen when winX lies in [area.x - a,
// area.x + width - b]. With area x 0, width 1920 and span [-40, 300], that is [40, 1620], then cut
// to [minX, maxX].
std::pair<double, double> PetWindow::walkRange() const {
  const double lo = minX(), hi = maxX();
  if (!s_.viewSpan) return {lo, hi};
  const double vlo = s_.area.x - s_.viewSpan->first;
  const double vhi = s_.area.x + s_.area.width - s_.viewSpan->second;
  // A screen narrower than the views, or a perch that does not reach where they fit: the
  // plain range.
  const double nlo = std::max(lo, vlo), nhi = std::min(hi, vhi);
  if (vlo > vhi || nlo > nhi) return {lo, hi};
  return {nlo, nhi};
}

// The flags are always updated; only a changed span tries to step in.
void PetWindow::viewsShown(bool bubble, bool card, std::optional<std::pair<double, double>> span) {
  s_.bubbleShown = bubble;
  s_.cardShown = card;
  if (span == s_.viewSpan) return;
  s_.viewSpan = span;
  stepInForViews();
}

// Only idle, walk and sleep step in, and not during a press or a room walk already under way;
// inside the range there is nothing to do. The pet faces the side the range lies on.
bool PetWindow::stepInForViews() {
  if (!s_.viewSpan || s_.pressed || s_.roomWalk) return false;
  if (s_.mode != PetMode::idle && s_.mode != PetMode::walk && s_.mode != PetMode::sleep)
    return false;
  const auto [lo, hi] = walkRange();
  if (s_.winX >= lo && s_.winX <= hi) return false;
  // A sleeping pet gets up, steps in and lies down again.
  if (s_.mode == PetMode::sleep) s_.sleepAsked = true;
  setMode(PetMode::walk);
  s_.roomWalk = true;
  s_.dir = s_.winX < lo ? 1 : -1;
  setPlay(QStringLiteral("walk"), 0);
  return true;
}

// Steps at most 1.6 px towards the clamped target and snaps when nearer: from 37 to a target of 40
// it goes 38.6, then 40. Once there the room walk ends in sleep when asked or due, else idle.
void PetWindow::roomStep() {
  const auto [lo, hi] = walkRange();
  const double target = clampTo(s_.winX, lo, hi);
  const double left = target - s_.winX;
  if (left != 0) {
    // Towards the target, wherever a change of the views or the screen has put it.
    s_.dir = left < 0 ? -1 : 1;
    moveWindow(std::abs(left) <= ROOM_SPEED ? target : s_.winX + ROOM_SPEED * s_.dir, floorY());
  }
  if (s_.winX != target) return;
  s_.roomWalk = false;
  if (s_.sleepAsked || petSleeping() || dndActive()) return sleep();
  startIdle();
}

// A missing body, or more than AIR_LIMIT_MS (5 s) in the air, puts the pet straight onto the floor
// line with a happy reaction.
void PetWindow::airStep(double now) {
  if (!s_.body || now - s_.airSince > AIR_LIMIT_MS) {
    s_.body.reset();
    moveWindow(s_.winX, floorY(), true);
    debugLog(QStringLiteral("air fallback"));
    landed(QStringLiteral("happy"));
    return;
  }
  const engine::StepOutcome res = engine::bodyStep(*s_.body);
  // The window follows the body, lifted above the floor line by its lift.
  moveWindow(s_.body->x, floorY() - s_.body->lift, true);
  // Only a contact above LAND_IMPACT_MIN starts a squash, and its impact is kept for the settled
  // landing's reaction.
  if (res.landed && res.impact > LAND_IMPACT_MIN) {
    s_.landPlay = engine::landSteps(engine::impactLevel(res.impact));
    s_.landStart = now;
    s_.lastImpact = res.impact;
  }
  // Once settled the landing x is stored, rounded, for the next start; a crash-level impact reacts
  // with shake, anything softer with happy.
  if (res.settled) {
    s_.body.reset();
    prefs_.set(Pref::X, QString::number(std::llround(s_.winX)));
    debugLog(QStringLiteral("landed impact=%1").arg(s_.lastImpact, 0, 'f', 1));
    const bool crash = engine::impactLevel(s_.lastImpact) == engine::ImpactLevel::crash;
    s_.lastImpact = 0;
    landed(crash ? QStringLiteral("shake") : QStringLiteral("happy"));
  }
}

// The pet walks on until it is a whole box width beyond the range: with maxX 1600 and a box 100
// wide it is away once x reaches 1700.
void PetWindow::leaveStep() {
  const double nx = s_.winX + LEAVE_SPEED * s_.dir;
  if (nx <= minX() - boxW() || nx >= maxX() + boxW()) {
    setMode(PetMode::away);
    emit leftForTrip();
    return;
  }
  moveWindow(nx, floorY());
}

void PetWindow::setPressed(bool pressed) { s_.pressed = pressed; }

// Refused while away or already held; otherwise the perch is always dropped, so the pet hangs free
// in the hand.
bool PetWindow::pickUp() {
  if (s_.mode == PetMode::away || s_.mode == PetMode::held) return false;
  // Hiding ends in the hand; the busy screen stays until it ends.
  s_.pressed = true;
  s_.perch = Perch{};
  setMode(PetMode::held);
  setPlay(QStringLiteral("pet"), 0);
  return true;
}

// Ignored unless held. The horizontal move drives the swing, and y is capped at the floor line so
// the hand cannot push the pet below it.
void PetWindow::carry(double x, double y, double dx) {
  if (s_.mode != PetMode::held) return;
  engine::swingDrive(s_.swing, dx);
  moveWindow(x, std::min(floorY(), y), true);
}

void PetWindow::launch(double x, double lift, double vx, double vy) {
  launch(engine::bodyNew(x, lift, vx, vy, minX(), maxX()));
}

// Refused on a trip or while hiding; a launch ends any press.
void PetWindow::launch(const engine::Body& body) {
  if (s_.mode == PetMode::leaving || s_.mode == PetMode::away || s_.mode == PetMode::hide) return;
  s_.pressed = false;
  setMode(PetMode::air);
  s_.body = body;
  s_.airSince = double(loop_.nowMs());
  setPlay(QStringLiteral("happy"), 0);
}

// Refused on a trip or while hiding; otherwise the pet lands at x with a soft squash and a happy
// reaction.
void PetWindow::putDown(double x) {
  if (s_.mode == PetMode::leaving || s_.mode == PetMode::away || s_.mode == PetMode::hide) return;
  s_.pressed = false;
  moveWindow(x, floorY(), true);
  s_.landPlay = engine::landSteps(engine::ImpactLevel::soft);
  s_.landStart = double(loop_.nowMs());
  landed(QStringLiteral("happy"));
}

// Allowed when the pet can play or is held. A video perch places it VIDEO_INSET from the right
// end; more than DIRECT_LIFT (4 px) above the floor line it drops there through physics from rest,
// otherwise it is set down directly.
void PetWindow::perchOn(const Perch& next) {
  if (!canPlay() && s_.mode != PetMode::held) return;
  s_.perch = next;
  const double x =
      next.isWindow() && next.video ? maxX() - VIDEO_INSET : clampTo(s_.winX, minX(), maxX());
  const double lift = floorY() - s_.winY;
  if (lift > DIRECT_LIFT) return launch(x, lift, 0, 0);
  if (next.isWindow() && next.video) {
    s_.pressed = false;
    moveWindow(x, floorY(), true);
    s_.landPlay = engine::landSteps(engine::ImpactLevel::soft);
    s_.landStart = double(loop_.nowMs());
    setMode(PetMode::idle);
    if (s_.sleepAsked) return sleep();
    // startIdle lies down on a video perch when the look has a lying play.
    return startIdle();  // lies down at the corner
  }
  putDown(x);
}

// The perch is taken even off the ground, so a later landing uses it; a pet on it moves by the
// shift of its left edge, so a perch going from 400 to 430 moves a pet at 500 to 530, clamped to
// the range.
void PetWindow::followPerch(const Perch& next) {
  const double dx = next.left - s_.perch.left;
  s_.perch = next;
  if (!onGround()) return;
  const double x = clampTo(s_.winX + dx, minX(), maxX()), y = floorY();
  if (x != s_.winX || y != s_.winY) moveWindow(x, y, true);
}

// The perch is dropped in every mode; a pet within 4 px of the floor line is set there, a higher
// one falls through the air.
bool PetWindow::fall() {
  s_.perch = Perch{};
  if (!onGround()) return false;
  const double x = clampTo(s_.winX, minX(), maxX());
  const double lift = floorY() - s_.winY;
  if (lift <= DIRECT_LIFT) {
    moveWindow(x, floorY(), true);
    return false;
  }
  launch(x, lift, 0, 0);
  return true;
}

void PetWindow::setArea(const WorkArea& area) { s_.area = area; }

// Refused during a press, in the hand or in the air. On a trip or already hiding it only marks the
// screen busy. A sleeping pet is asked to sleep again on return; the window stands HIDE_SHARE of a
// box width beyond maxX.
bool PetWindow::hideAtEdge() {
  if (s_.pressed || s_.mode == PetMode::held || s_.mode == PetMode::air) return false;
  s_.busyScreen = true;
  // A pet leaving for or away on a trip is not at home to hide; it only counts as quiet.
  if (s_.mode == PetMode::leaving || s_.mode == PetMode::away || s_.mode == PetMode::hide)
    return true;
  if (s_.mode == PetMode::sleep) s_.sleepAsked = true;  // asleep again when it comes back
  setMode(PetMode::hide);
  setPlay(QStringLiteral("lie"), 0);
  moveWindow(maxX() + HIDE_SHARE * boxW(), floorY(), true);
  return true;
}

// The busy flag always clears; only a hiding pet moves, to the range end, then sleeps when asked
// or idles.
void PetWindow::comeBack() {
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
  setPlay(QStringLiteral("walk"), 0);
}

// Any direction that is not negative, zero included, faces right.
void PetWindow::face(int dir) { s_.dir = dir < 0 ? -1 : 1; }

// Refused during a press or when the pet cannot play; the walk direction is kept.
bool PetWindow::leave() {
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

// Comes in at the end of the nearer half of the area, facing inwards: past the middle it stands at
// maxX facing left.
void PetWindow::comeHome() {
  if (s_.mode != PetMode::leaving && s_.mode != PetMode::away) return;
  s_.perch = Perch{};
  s_.dir = s_.winX > s_.area.x + s_.area.width / 2 ? -1 : 1;
  moveWindow(s_.dir < 0 ? maxX() : minX(), floorY(), true);
  landed(QStringLiteral("happy"));
}

void PetWindow::setBound(bool bound) { s_.bound = bound; }

void PetWindow::setSession(std::optional<SessionInfo> session) { s_.session = std::move(session); }

void PetWindow::setPet(std::optional<PetRecord> pet) { s_.pet = std::move(pet); }

// Each change of the look bumps lookSerial_, which is part of the rest key, so the before-wait
// check ends a stretched wait.
void PetWindow::setChoreo(std::optional<engine::Choreo> choreo) {
  s_.choreo = std::move(choreo);
  ++lookSerial_;
}

void PetWindow::setActions(engine::ActionTable actions) {
  s_.actions = std::move(actions);
  ++lookSerial_;
}

void PetWindow::setOutfits(engine::Equipped equipped, sprite::OutfitImages images) {
  s_.equipped = std::move(equipped);
  s_.outfits = std::move(images);
  ++lookSerial_;
}

void PetWindow::setLocked(bool locked) { s_.locked = locked; }

// A wait at the normal pace needs nothing; a stretched one is replaced by one at the frame delay.
void PetWindow::invalidate() {
  if (stretched_) scheduleTick(false);
}

// Non-finite positions are ignored. The state and moved() always follow a good position; the
// native move, rounded to whole pixels, is throttled to one per MOVE_THROTTLE_MS unless forced,
// and skipped while catching up.
void PetWindow::moveWindow(double x, double y, bool forced) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;  // keep the last good position
  s_.winX = x;
  s_.winY = y;
  emit moved();
  const double now = double(loop_.nowMs());
  if (!forced && (catchingUp_ || now - lastMoveAt_ < MOVE_THROTTLE_MS)) return;
  lastMoveAt_ = now;
  native_.petMove(double(std::llround(x)), double(std::llround(y)));
}

// A paired tick first takes the skipped frame's step, timed midway since the last tick (last 1000,
// now 1034: at 1017), with the native move held back; the mode is walk or leaving here, as
// stridesFrames() requires.
void PetWindow::tick(qint64 nowMs) {
  const double now = double(nowMs);
  if (std::exchange(pairedTick_, false) && stridesFrames()) {
    // The frame this tick stood in for: its step, without a window move or a drawing of
    // its own; the move below carries both steps, as the throttle would have had it.
    catchingUp_ = true;
    const double between = now - std::max(0.0, now - lastTickAt_) / 2;
    if (s_.mode == PetMode::walk) {
      walkStep(between);
    } else {
      leaveStep();
    }
    catchingUp_ = false;
  }
  lastTickAt_ = now;
  switch (s_.mode) {
    case PetMode::walk:
      walkStep(now);
      break;
    case PetMode::idle:
      // Back on the ground beside a card at the screen's end, say.
      if (!stepInForViews()) endOfPlay(now);
      break;
    case PetMode::react:
      endOfPlay(now);
      break;
    case PetMode::fetch:
      emit fetchFrame(nowMs);
      break;
    case PetMode::leaving:
      leaveStep();
      break;
    case PetMode::held:
      engine::swingStep(s_.swing);
      break;
    case PetMode::air:
      airStep(now);
      break;
    case PetMode::sleep:
      stepInForViews();
      break;
    case PetMode::hide:
    case PetMode::away:
      break;
  }
  // Every tick draws, signals, then schedules exactly one next tick.
  render(now);
  emit rendered();
  scheduleTick();
}

// One second when locked or hidden, 500 ms away, every frame while moving, pressed or in a long
// landing squash. A composite paces at half its step clamped to 30..250 ms: a step of 400 gives
// 200, 1000 gives 250, 40 gives 30; the min keeps a huge step in range for the cast.
qint64 PetWindow::frameDelay() const {
  if (s_.locked || s_.windowHidden) return 1000;
  const PetMode m = s_.mode;
  if (m == PetMode::away) return 500;
  if (s_.pressed || m == PetMode::walk || m == PetMode::air || m == PetMode::held ||
      m == PetMode::fetch || m == PetMode::leaving || s_.landPlay.size() >= 6)
    return 0;
  // A slow composite paces at half its step, but never slower than a sleeping pet: the next
  // tick is the only one pending, and a grab or a throw must not wait minutes to be drawn.
  if (s_.play.composite())
    return std::clamp<qint64>(qint64(std::min(std::floor(s_.play.stepMs / 2), 1e9)), 30, 250);
  if (m == PetMode::sleep || m == PetMode::hide) return 250;
  return 90;
}

// Rescheduling applies the new pace at once instead of after the pending slow tick.
void PetWindow::setWindowHidden(bool hidden) {
  if (s_.windowHidden == hidden) return;
  s_.windowHidden = hidden;
  if (tickTimer_ != 0) scheduleTick();  // only once the frame loop runs
}

// Paired ticks run only for walking and leaving at full pace.
bool PetWindow::stridesFrames() const {
  return (s_.mode == PetMode::walk || s_.mode == PetMode::leaving) && frameDelay() == 0;
}

// A paired tick waits kStrideMs; a zero delay takes the next frame. Otherwise the wait may stretch
// to stillFor, capped at kLongestStillMs: delay 90 with 3000 ms still waits 3000. A stretched wait
// records its key for the before-wait check.
void PetWindow::scheduleTick(bool mayStretch) {
  loop_.cancel(tickTimer_);  // exactly one next tick is pending
  const qint64 d = frameDelay();
  auto frame = [this](qint64 now) { tick(now); };
  // Walking moves the window at most every second frame and changes its picture every
  // 170 ms, so it wakes every second frame and takes the skipped frame's step then.
  pairedTick_ = stridesFrames();
  stretched_ = false;
  if (pairedTick_) {
    tickTimer_ = loop_.frameAfter(kStrideMs, frame);
  } else if (d <= 0) {
    tickTimer_ = loop_.nextFrame(frame);
  } else {
    qint64 wait = d;
    if (const std::optional<double> still =
            mayStretch ? stillFor(double(loop_.nowMs())) : std::nullopt;
        still && *still > double(d))
      wait = qint64(std::ceil(std::min(*still, double(kLongestStillMs))));
    tickTimer_ = loop_.frameAfter(wait, frame);
    if (wait > d) {
      stretched_ = true;
      restAt_ = double(loop_.nowMs());
      restKey_ = restKey(restAt_);
    }
  }
}

// Only idle, react, sleep and hide can rest, and none of them while composite, squashing, pressed,
// locked, hidden or overActive(). The next change is the play end or the next frame boundary:
// start 1000, interval 170, now 1400 gives k 3, boundary 1510, 110 ms. A moment already passed
// gives 0.
std::optional<double> PetWindow::stillFor(double now) const {
  const PetMode m = s_.mode;
  const bool playing = m == PetMode::idle || m == PetMode::react;
  if (!playing && m != PetMode::sleep && m != PetMode::hide) return std::nullopt;
  if (s_.play.composite() || s_.landPlay.size() >= 6 || s_.pressed || s_.locked ||
      s_.windowHidden || overActive())
    return std::nullopt;
  double next = std::numeric_limits<double>::infinity();
  if (playing && s_.modeUntil > 0) next = s_.modeUntil;  // the end-of-play rule
  const FrameTiming t = frameTiming();
  if (t.list->size() > 1) {
    const double elapsed = now - s_.playStart;
    const double k = elapsed > 0 ? std::floor(elapsed / t.interval) + 1 : 1;
    const double boundary = s_.playStart + k * t.interval;
    if (std::isfinite(boundary)) next = std::min(next, boundary);
  }
  if (!(next > now)) return 0.0;
  return next - now;
}

PetWindow::RestKey PetWindow::restKey(double at) const {
  return RestKey{s_.mode,         s_.play.key,        s_.play.frames,      s_.play.interval,
                 s_.play.stepMs,  s_.playStart,       s_.modeUntil,        s_.dir,
                 s_.pressed,      s_.landPlay.size(), s_.body.has_value(), s_.locked,
                 s_.windowHidden, sheetSerial_,       lookSerial_,         frameNow(at),
                 overActive(),    s_.cardShown};
}

// The work area is read first so minX, maxX and the floor count from it; a stored x is clamped,
// else the window stands 80 px in from the right edge.
void PetWindow::boot() {
  refreshArea([this] {
    const auto stored = prefs_.number(Pref::X);
    const double x =
        stored ? clampTo(*stored, minX(), maxX()) : s_.area.x + s_.area.width - clientW() - 80;
    moveWindow(x, floorY(), true);
    auto ran = std::make_shared<bool>(false);
    // The shared flag lets the start run once, whichever of the session or the template fallback
    // completes first.
    auto loaded = [this, ran] {
      if (std::exchange(*ran, true)) return;
      if (dndActive() || petSleeping()) {
        sleep();
      } else {
        startIdle();
      }
      loop_.cancel(tickTimer_);
      // Any tick already pending is dropped so the first drawing comes on the next frame.
      tickTimer_ = loop_.nextFrame([this](qint64 now) { tick(now); });  // the first drawing
      native_.updateAutoSet(prefs_.on(Pref::AutoUpdate));
      emit booted();
    };
    if (questions_.loadSession) {
      // A slow picture host must not keep the pet off the screen: it starts with the
      // template's frames, and the account's look replaces them when it arrives.
      QPointer<PetWindow> self(this);
      // After BOOT_LOOK_MS without a sheet the template sheet is loaded; the session finishing
      // first cancels this.
      const TimerId cap = loop_.after(BOOT_LOOK_MS, [self, loaded] {
        if (!self || self->s_.sheet) return;
        self->debugLog(QStringLiteral("look still loading: template frames meanwhile"));
        sprite::loadSheet(*self->images_, nullptr, kTemplateUrl, self->dpr(), self,
                          [self, loaded](const sprite::SheetResult& r) {
                            if (!self) return;
                            // Sheet and frame lists together, and only while nothing came.
                            if (r.sheet && !self->s_.sheet) {
                              self->setActions(TEMPLATE_ACTIONS);
                              self->setSheet(*r.sheet);
                            }
                            loaded();
                          });
      });
      questions_.loadSession([this, self, cap, loaded] {
        if (!self) return;
        loop_.cancel(cap);
        loaded();
      });
    } else {
      useTemplateLook(loaded);
    }
  });
}

// The area is kept unless the result is ok with a finite place and a finite positive size; done
// runs either way, but only while the controller lives.
void PetWindow::refreshArea(std::function<void()> done) {
  QPointer<PetWindow> self(this);
  native_.petWorkArea([self, done = std::move(done)](const Result<WorkArea>& r) {
    if (!self) return;
    if (r.ok && r.value && std::isfinite(r.value->x) && std::isfinite(r.value->y) &&
        r.value->width > 0 && r.value->height > 0 && std::isfinite(r.value->width) &&
        std::isfinite(r.value->height))
      self->s_.area = *r.value;
    if (done) done();
  });
}

void PetWindow::setMark(const QString& text, const QString& cls) {
  if (!mark_) return;
  mark_->setText(text);
  mark_->setProperty("class", cls);
  // Unpolish then polish makes the style apply the new class.
  mark_->style()->unpolish(mark_);
  mark_->style()->polish(mark_);
  mark_->adjustSize();
  // A sleep class moves the sign to the head; other signs keep their place. The sign shows only
  // with text, and floats for love.
  if (cls.split(' ').contains(QLatin1String("sleep")))
    mark_->move(sleepMarkAt(boxX(), boxY(), boxW(), boxH()));
  mark_->setVisible(!text.isEmpty());
  animateMark(cls.split(' ').contains(QLatin1String("love")));
}

// Resets the class to plain mark and stops its animation before hiding it.
void PetWindow::clearMark() {
  if (!mark_) return;
  mark_->clear();
  mark_->setProperty("class", QStringLiteral("mark"));
  mark_->style()->unpolish(mark_);
  mark_->style()->polish(mark_);
  animateMark(false);
  mark_->hide();
}

}  // namespace kv
