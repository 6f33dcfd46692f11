// Modes, plays and the frame loop of the pet window.
#include <QJsonObject>
#include <QLabel>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ui/pet-window/pet_surface.h"
#include "ui/pet-window/pet_window.h"
#include "ui/pet-window/template_pet.h"
#include "ui/style/style.h"

namespace kv {

const QString PetWindow::kTemplateUrl = QStringLiteral(":/static/template-pet.png");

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

PetWindow::PetWindow(QWidget* window, Native& native, Prefs& prefs, Loop& loop, Rand rand,
                     sprite::ImageLoader* images)
    : QObject(window),
      window_(window),
      native_(native),
      prefs_(prefs),
      loop_(loop),
      rand_(std::move(rand)) {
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
    if (stretched_ && restKey(restAt_) != restKey_) scheduleTick(false);
  });

  if (window_) {
    window_->setStyleSheet(style::petWindowStyleSheet());
    // Stacking order: surface, mark; bubble and card go above them.
    surface_ = new PetSurface(*this, window_);
    surface_->show();  // the window may already be on screen
    mark_ = new QLabel(window_);
    mark_->setObjectName(QStringLiteral("mark"));
    mark_->setProperty("class", QStringLiteral("mark"));
    mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark_->setTextFormat(Qt::PlainText);
    mark_->move(int(clientW() * 0.6), int(clientH() * 0.3));
    mark_->hide();
  }

  native_.listen(QStringLiteral("tray"), this, [this](const QJsonValue& payload) {
    const QString id =
        payload.isString() ? payload.toString() : payload.toObject().value("id").toString();
    if (id == QLatin1String("size")) reloadSheet();
  });
}

PetWindow::~PetWindow() {
  loop_.cancel(tickTimer_);
  loop_.cancel(waitHook_);
}

QWidget* PetWindow::surface() const { return surface_.data(); }
QLabel* PetWindow::mark() const { return mark_.data(); }

void PetWindow::debugLog(const QString& line) { native_.debugLog(line); }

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

void PetWindow::startWalk() {
  if (s_.perch.isWindow() && s_.perch.video) return startIdle();
  if (hooks_.cardShown && hooks_.cardShown()) return startIdle();
  s_.mode = PetMode::walk;
  setPlay(QStringLiteral("walk"), 0);
  s_.walkUntil = double(loop_.nowMs()) + draw(WALK_MS_MIN, WALK_MS_MAX);
}

void PetWindow::startIdle() {
  s_.mode = PetMode::idle;
  if (s_.perch.isWindow() && s_.perch.video && engine::frameCount(s_.actions, "lie") > 0) {
    setPlay(QStringLiteral("lie"), draw(REST_MS_MIN, REST_MS_MAX));
    return;
  }
  const double roll = rand_();
  QStringList rest;
  for (const char* k : {"sit", "lie"})
    if (engine::frameCount(s_.actions, k) > 0) rest << QString::fromLatin1(k);
  if (roll < 0.25 && !rest.isEmpty()) {
    const int i = std::min<int>(int(rest.size()) - 1, int(rand_() * rest.size()));
    setPlay(rest[std::max(0, i)], draw(REST_MS_MIN, REST_MS_MAX));
    return;
  }
  QString extra = roll < 0.55
                      ? engine::pickIdle(s_.choreo ? &*s_.choreo : nullptr, emotionKey(), rand_)
                      : QString();
  if (extra == s_.lastExtra) extra.clear();
  s_.lastExtra = extra;
  if (!extra.isEmpty()) {
    setPlay(extra, -1);
  } else {
    setPlay(QStringLiteral("idle"), draw(IDLE_MS_MIN, IDLE_MS_MAX));
  }
}

void PetWindow::react(const QString& key) {
  if (s_.mode == PetMode::held || s_.mode == PetMode::air || s_.mode == PetMode::hide) return;
  s_.mode = PetMode::react;
  setPlay(key, -1);
}

void PetWindow::sleep() {
  s_.mode = PetMode::sleep;
  setPlay(QStringLiteral("sleep"), 0);
  setMark(QStringLiteral("z Z"), QStringLiteral("mark sleep"));
}

void PetWindow::endOfPlay(double now) {
  if (s_.modeUntil <= 0 || now < s_.modeUntil) return;
  if (petSleeping() || dndActive()) return sleep();
  const QString& k = s_.play.key;
  const bool quiet =
      k == QLatin1String("idle") || k == QLatin1String("sit") || k == QLatin1String("lie");
  if (quiet && rand_() < WALK_CHANCE && roamOn()) {
    if (rand_() < 0.4) s_.dir = -s_.dir;
    return startWalk();
  }
  if (!quiet) {
    s_.mode = PetMode::idle;
    return setPlay(QStringLiteral("idle"), draw(IDLE_MS_MIN, IDLE_MS_MAX));
  }
  startIdle();
}

namespace {
double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

void PetWindow::walkStep(double now) {
  if (petSleeping()) return sleep();
  if (!roamOn()) return startIdle();
  double nx = s_.winX + WALK_SPEED * s_.dir;
  const double lo = minX(), hi = maxX();
  if (nx <= lo || nx >= hi) {
    s_.dir = -s_.dir;
    nx = clampTo(nx, lo, hi);
    startIdle();
  }
  moveWindow(nx, floorY());
  if (s_.mode == PetMode::walk && now >= s_.walkUntil) startIdle();
}

void PetWindow::airStep(double now) {
  if (!s_.body || now - s_.airSince > AIR_LIMIT_MS) {
    s_.body.reset();
    moveWindow(s_.winX, floorY(), true);
    s_.mode = PetMode::idle;
    debugLog(QStringLiteral("air fallback"));
    react(QStringLiteral("happy"));
    return;
  }
  const engine::StepOutcome res = engine::bodyStep(*s_.body);
  moveWindow(s_.body->x, floorY() - s_.body->lift, true);
  if (res.landed && res.impact > 2) {
    s_.landPlay = engine::landSteps(engine::impactLevel(res.impact));
    s_.landStart = now;
    s_.lastImpact = res.impact;
  }
  if (res.settled) {
    s_.body.reset();
    save(keys::kX, QString::number(std::llround(s_.winX)));
    s_.mode = PetMode::idle;
    debugLog(QStringLiteral("landed impact=%1").arg(s_.lastImpact, 0, 'f', 1));
    react(engine::impactLevel(s_.lastImpact) == engine::ImpactLevel::crash
              ? QStringLiteral("shake")
              : QStringLiteral("happy"));
    s_.lastImpact = 0;
  }
}

void PetWindow::leaveStep() {
  const double nx = s_.winX + 1.6 * s_.dir;
  if (nx <= minX() - boxW() || nx >= maxX() + boxW()) {
    s_.mode = PetMode::away;
    if (hooks_.leftForTrip) hooks_.leftForTrip();
    return;
  }
  moveWindow(nx, floorY());
}

void PetWindow::moveWindow(double x, double y, bool forced) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;  // keep the last good position
  s_.winX = x;
  s_.winY = y;
  if (hooks_.windowMoved) hooks_.windowMoved();
  const double now = double(loop_.nowMs());
  if (!forced && (catchingUp_ || now - lastMoveAt_ < MOVE_THROTTLE_MS)) return;
  lastMoveAt_ = now;
  native_.petMove(double(std::llround(x)), double(std::llround(y)));
}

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
    case PetMode::react:
      endOfPlay(now);
      break;
    case PetMode::fetch:
      if (hooks_.fetchStep) hooks_.fetchStep(nowMs);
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
    case PetMode::hide:
    case PetMode::away:
      break;
  }
  render(now);
  if (hooks_.afterRender) hooks_.afterRender();
  scheduleTick();
}

qint64 PetWindow::frameDelay() const {
  if (s_.locked || s_.pageHidden) return 1000;
  const PetMode m = s_.mode;
  if (m == PetMode::away) return 500;
  if (s_.dragging || m == PetMode::walk || m == PetMode::air || m == PetMode::held ||
      m == PetMode::fetch || m == PetMode::leaving || s_.landPlay.size() >= 6)
    return 0;
  // A slow composite paces at half its step, but never slower than a sleeping pet: the next
  // tick is the only one pending, and a grab or a throw must not wait minutes to be drawn.
  if (s_.play.composite())
    return std::clamp<qint64>(qint64(std::min(std::floor(s_.play.stepMs / 2), 1e9)), 30, 250);
  if (m == PetMode::sleep || m == PetMode::hide) return 250;
  return 90;
}

void PetWindow::setPageHidden(bool hidden) {
  if (s_.pageHidden == hidden) return;
  s_.pageHidden = hidden;
  if (tickTimer_ != 0) scheduleTick();  // only once the frame loop runs
}

bool PetWindow::stridesFrames() const {
  return (s_.mode == PetMode::walk || s_.mode == PetMode::leaving) && frameDelay() == 0;
}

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

std::optional<double> PetWindow::stillFor(double now) const {
  const PetMode m = s_.mode;
  const bool playing = m == PetMode::idle || m == PetMode::react;
  if (!playing && m != PetMode::sleep && m != PetMode::hide) return std::nullopt;
  if (s_.play.composite() || s_.landPlay.size() >= 6 || s_.dragging || s_.locked || s_.pageHidden ||
      (hooks_.paintOverActive && hooks_.paintOverActive()))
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
  return RestKey{s_.mode,
                 s_.play.key,
                 s_.play.frames,
                 s_.play.interval,
                 s_.play.stepMs,
                 s_.playStart,
                 s_.modeUntil,
                 s_.dir,
                 s_.dragging,
                 s_.landPlay.size(),
                 s_.body.has_value(),
                 s_.locked,
                 s_.pageHidden,
                 sheetSerial_,
                 s_.equipped.size(),
                 frameNow(at),
                 hooks_.paintOverActive && hooks_.paintOverActive()};
}

void PetWindow::boot() {
  refreshArea([this] {
    const auto stored = prefs_.number(keys::kX);
    const double x =
        stored ? clampTo(*stored, minX(), maxX()) : s_.area.x + s_.area.width - clientW() - 80;
    moveWindow(x, floorY(), true);
    auto loaded = [this] {
      if (dndActive() || petSleeping()) {
        sleep();
      } else {
        startIdle();
      }
      loop_.cancel(tickTimer_);
      tickTimer_ = loop_.nextFrame([this](qint64 now) { tick(now); });  // the first drawing
      native_.updateAutoSet(prefs_.on(keys::kAutoUpdate));
      if (hooks_.afterBoot) hooks_.afterBoot();
    };
    if (hooks_.loadSession) {
      hooks_.loadSession(loaded);
    } else {
      useTemplateLook(loaded);
    }
  });
}

void PetWindow::refreshArea(std::function<void()> done) {
  QPointer<PetWindow> self(this);
  native_.petWorkArea([self, done = std::move(done)](const Result<WorkArea>& r) {
    if (!self) return;
    if (r.ok() && r.value && std::isfinite(r.value->x) && std::isfinite(r.value->y) &&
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
  mark_->style()->unpolish(mark_);
  mark_->style()->polish(mark_);
  mark_->adjustSize();
  if (cls.split(' ').contains(QLatin1String("sleep")))
    mark_->move(int(std::lround(boxX() + 0.72 * boxW())), int(std::lround(boxY() + 0.18 * boxH())));
  mark_->setVisible(!text.isEmpty());
  animateMark(cls.split(' ').contains(QLatin1String("love")));
}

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
