// The pet window's parts, its look, start-up, geometry, the quiet test and the sign by the pet.
#include "ui/pet-window/pet_window.h"

#include <QDateTime>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "ui/notices.h"
#include "ui/pet-window/pet_surface.h"
#include "ui/style/style.h"

namespace kv {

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

namespace {
sprite::ImageLoader* imagesOr(sprite::ImageLoader* given, std::unique_ptr<sprite::ImageLoader>& own,
                              Loop& loop) {
  if (given) return given;
  own = std::make_unique<sprite::ImageLoader>(loop);
  return own.get();
}

double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

PetWindow::PetWindow(QWidget* window, const PetAccount& account, Native& native, Prefs& prefs,
                     Loop& loop, Rand rand, sprite::ImageLoader* images)
    : window_(window),
      account_(account),
      native_(native),
      prefs_(prefs),
      loop_(loop),
      rand_(std::move(rand)),
      images_(imagesOr(images, ownImages_, loop)),
      looks_(*images_),
      mover_(loop, [&native](double x, double y) { native.petMove(x, y); }),
      hits_([&native](const std::vector<HitRect>& rects) { native.petHitRects(rects); }),
      pacer_(loop, *this) {
  if (window_) {
    window_->setStyleSheet(style::petWindowStyleSheet() + style::petViewsStyleSheet() +
                           style::visitsStyleSheet() + style::careStyleSheet() +
                           style::updateStyleSheet());
    // Stacking order: surface, mark; bubble and card go above them.
    surface_ = new PetSurface(*this, window_);
    surface_->show();  // the window may already be on screen
    // The mark rides on the surface, which the views' shift moves under the pet.
    mark_ = new QLabel(surface_);
    mark_->setObjectName(QStringLiteral("mark"));
    mark_->setProperty("class", QStringLiteral("mark"));
    mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark_->setTextFormat(Qt::PlainText);
    mark_->move(int(clientW() * OTHER_MARK_X), int(clientH() * OTHER_MARK_Y));
    mark_->hide();
    mark_->installEventFilter(this);
  }
}

bool PetWindow::eventFilter(QObject* watched, QEvent* e) {
  // Restyled by the style itself (a theme change, say): the next setMark polishes it again.
  if (watched == mark_ && (e->type() == QEvent::StyleChange || e->type() == QEvent::Polish))
    markLook_.clear();
  return false;
}

PetWindow::~PetWindow() {
  // The surface and the mark belong to the window, which may outlive this controller.
  delete surface_.data();
  delete mark_.data();
}

QWidget* PetWindow::surface() const { return surface_.data(); }
QLabel* PetWindow::mark() const { return mark_.data(); }

double PetWindow::dpr() const {
  const double r = window_ ? window_->devicePixelRatioF() : 1;
  return r > 0 ? r : 1;
}

void PetWindow::debugLog(const QString& line) { native_.debugLog(line); }

// --- The look

void PetWindow::setLook(actor::Look look) {
  actor_.setLook(std::move(look));
  ++lookLoads_;  // a reload of the look that was in use no longer counts
}

void PetWindow::reloadLook() {
  const quint64 serial = ++lookLoads_;
  looks_.reload(actor_.look(), dpr(), this, [this, serial](const actor::LookResult& r) {
    if (serial != lookLoads_) return;
    if (r.look) {
      setLook(*r.look);
    } else {
      debugLog(QStringLiteral("sheet reload failed"));
    }
  });
}

void PetWindow::setLocked(bool locked) { s_.locked = locked; }

void PetWindow::setWindowHidden(bool hidden) {
  if (s_.windowHidden == hidden) return;
  s_.windowHidden = hidden;
  if (pacer_.started()) pacer_.schedule();  // only once the frame loop runs
}

void PetWindow::invalidate() { pacer_.wake(); }

void PetWindow::moveWindow(double x, double y, bool forced) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;  // keep the last good position
  s_.winX = x;
  s_.winY = y;
  const bool shifted = shiftForViews();
  emit moved();
  mover_.move(windowX(), y, forced || shifted);
}

void PetWindow::standAt(double x) {
  const auto [lo, hi] = walkRange();
  moveWindow(clampTo(x, lo, std::max(lo, hi)), floorY(), true);
}

// --- Start-up

void PetWindow::place(std::function<void()> done) {
  refreshArea([this, done = std::move(done)] {
    const auto stored = prefs_.number(Pref::X);
    const double x =
        stored ? clampTo(*stored, minX(), maxX()) : s_.area.x + s_.area.width - clientW() - 80;
    moveWindow(x, floorY(), true);
    if (done) done();
  });
}

void PetWindow::start() {
  if (std::exchange(started_, true)) return;
  if (dndActive() || account_.petSleeping()) {
    sleep();
  } else {
    startIdle();
  }
  pacer_.start();  // the first drawing at the next display frame
  native_.updateAutoSet(prefs_.on(Pref::AutoUpdate));
  emit booted();
}

void PetWindow::whenDrawn(QObject* ctx, std::function<void()> fn) {
  if (firstFrameLogged_ || !surface_ || !surface_->isVisible()) return fn();
  auto once = std::make_shared<std::function<void()>>(std::move(fn));
  auto run = [once, guard = QPointer<QObject>(ctx)] {
    if (guard && *once) std::exchange(*once, {})();
  };
  // Queued: the frame is painted inside a paint event and reaches the screen when it returns.
  connect(this, &PetWindow::firstFramePainted, ctx, run,
          Qt::ConnectionType(Qt::SingleShotConnection | Qt::QueuedConnection));
  loop_.after(DRAWN_LATEST_MS, run);
}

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

// --- Geometry and the quiet test

double PetWindow::clientW() const { return window_ ? window_->width() : WINDOW_W; }
double PetWindow::clientH() const { return window_ ? window_->height() : WINDOW_H; }

actor::BoxGeometry PetWindow::box() const {
  return actor::BoxGeometry::centred(unit(), clientW(), clientH());
}

double PetWindow::floorY() const {
  if (s_.perch.isWindow()) return s_.perch.top - clientH() + actor::FLOOR_MARGIN;
  return s_.area.y + s_.area.height - clientH();
}

double PetWindow::minX() const {
  return (s_.perch.isWindow() ? s_.perch.left : s_.area.x) - boxX();
}

double PetWindow::maxX() const {
  return (s_.perch.isWindow() ? s_.perch.right : s_.area.x + s_.area.width) - boxX() - boxW();
}

bool PetWindow::quietNow() const {
  if (dndActive() || s_.busyScreen) return true;
  const std::optional<SessionInfo>& session = account_.session();
  if (!session) return false;
  // Local time of the loop's clock, so that quiet hours follow injected time.
  const QTime local = QDateTime::fromMSecsSinceEpoch(loop_.wallMs()).time();
  return notices::inQuiet(session->device.prefs.quiet, local);
}

QString PetWindow::emotionKey() const {
  const std::optional<PetRecord>& pet = account_.pet();
  if (pet && !pet->emotion.key.isEmpty()) return pet->emotion.key;
  return QStringLiteral("calm");
}

bool PetWindow::canPlay() const { return modes::canPlay(s_.mode); }

// --- The sign by the pet

QPoint PetWindow::sleepMarkAt(const actor::BoxGeometry& b) {
  return QPoint(int(std::lround(b.x + MARK_X * b.w)), int(std::lround(b.y + MARK_Y * b.h)));
}

void PetWindow::setMark(const QString& text, const QString& cls, std::optional<QPoint> at) {
  if (!mark_) return;
  mark_->setText(text);
  mark_->setProperty("class", cls);
  if (cls != markLook_) {
    mark_->style()->unpolish(mark_);
    mark_->style()->polish(mark_);
    markLook_ = cls;  // after the polish, whose own restyle events empty it
  }
  mark_->adjustSize();
  if (at) {
    mark_->move(*at);
  } else if (cls.split(' ').contains(QLatin1String("sleep"))) {
    mark_->move(sleepMarkAt(box()));
  }
  mark_->setVisible(!text.isEmpty());
  animateMark(cls.split(' ').contains(QLatin1String("love")));
}

void PetWindow::clearMark() {
  if (!mark_) return;
  mark_->clear();
  // Hidden, it needs no new look: setMark, the one way it shows again, polishes it when its
  // class changed (a restyle costs as much as a few frames, and petting clears and sets the
  // hearts at every stroke).
  mark_->setProperty("class", QStringLiteral("mark"));
  animateMark(false);
  mark_->hide();
}

void PetWindow::animateMark(bool love) {
  if (!mark_) return;
  auto* fx = qobject_cast<QGraphicsOpacityEffect*>(mark_->graphicsEffect());
  if (!fx) {
    fx = new QGraphicsOpacityEffect(mark_);
    mark_->setGraphicsEffect(fx);
    markFade_ = new QPropertyAnimation(fx, "opacity", mark_);
    markFloat_ = new QPropertyAnimation(mark_, "pos", mark_);
  }
  markFade_->stop();
  markFloat_->stop();
  fx->setOpacity(1);
  if (!love) return;
  // Hearts float 18 px up and fade out over 1.3 s, then stay faded.
  markFade_->setDuration(1300);
  markFade_->setEasingCurve(QEasingCurve::OutCubic);
  markFade_->setStartValue(1.0);
  markFade_->setEndValue(0.0);
  markFloat_->setDuration(1300);
  markFloat_->setEasingCurve(QEasingCurve::OutCubic);
  markFloat_->setStartValue(mark_->pos());
  markFloat_->setEndValue(mark_->pos() - QPoint(0, 18));
  markFade_->start();
  markFloat_->start();
}

}  // namespace kv
