// Frame selection and drawing of the pet window.
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegion>
#include <cmath>

#include "ui/pet-window/pet_surface.h"
#include "ui/pet-window/pet_window.h"

namespace kv {

// A child widget that covers the whole window and draws it through the controller. It watches its
// parent's events, so it follows resizes and reports visibility.
PetSurface::PetSurface(PetWindow& controller, QWidget* window)
    : QWidget(window), controller_(controller) {
  setObjectName(QStringLiteral("pet"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  setCursor(Qt::OpenHandCursor);
  setGeometry(window->rect());
  window->installEventFilter(this);
}

bool PetSurface::eventFilter(QObject* watched, QEvent* e) {
  // Only events of the parent window are handled. The filter always returns false, so the window
  // still processes each event itself.
  if (watched != parent()) return false;
  auto* window = static_cast<QWidget*>(watched);
  switch (e->type()) {
    case QEvent::Resize:
      setGeometry(window->rect());
      break;
    case QEvent::Hide:
    case QEvent::Show:
    case QEvent::WindowStateChange:
      // The window counts as hidden when it is not visible or is minimized.
      controller_.setWindowHidden(!window->isVisible() || window->isMinimized());
      break;
    default:
      break;
  }
  return false;
}

void PetSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  controller_.paint(p);
}

namespace {
// Used when neither the playing action nor "idle" has frames, so frame 0 is drawn.
const std::vector<int> kFrameZero{0};

// Keeps a bad choreography record from producing transforms that cannot be drawn.
double finiteOr(double v, double dflt, double limit) {
  // Example: a NaN offset gives the default 0, and an offset of 5000 with a limit of 4096 is
  // clamped to 4096.
  return std::isfinite(v) ? std::clamp(v, -limit, limit) : dflt;
}

// floor(elapsed / per) modulo n, without overflowing for tiny periods or long plays.
size_t cycleIndex(double elapsed, double per, size_t n) {
  // A zero count, or a non-positive or NaN period or elapsed time, gives index 0. Example: elapsed
  // 950, period 300 and n 3 give floor 3, then 3 mod 3 = 0.
  if (n == 0 || !(per > 0) || !(elapsed > 0)) return 0;
  const double i = std::fmod(std::floor(elapsed / per), double(n));
  // The min with n - 1 guards against a rounding result equal to n.
  return std::isfinite(i) && i >= 0 ? std::min(n - 1, size_t(i)) : 0;
}

// A rectangle of the frame box as drawn in the window (the box's own transform), with a
// margin for the rounding of transformed edges.
QRect drawnArea(const sprite::DrawOptions& o, const QRectF& inBox) {
  // The two-pixel margin covers edges that land on fractional pixels after rotation or scaling.
  return sprite::boxTransform(o).mapRect(inBox).toAlignedRect().adjusted(-2, -2, 2, 2);
}
}  // namespace

PetWindow::FrameTiming PetWindow::frameTiming() const {
  const std::vector<int>* list = &kFrameZero;
  auto it = s_.actions.find(s_.play.frames);
  // The playing action's frames come first, then idle's frames, then kFrameZero.
  if (it == s_.actions.end() || it->second.empty()) it = s_.actions.find(QStringLiteral("idle"));
  if (it != s_.actions.end() && !it->second.empty()) list = &it->second;
  const double own = s_.play.interval > 0 ? s_.play.interval : 300;
  // Walking in walk mode uses at least WALK_FRAME_MS and the raw interval. Other plays use 300 ms
  // when the interval is not positive and at least 80 ms: an interval of 50 becomes 80.
  const double interval = s_.play.frames == QLatin1String("walk") && s_.mode == PetMode::walk
                              ? std::max(WALK_FRAME_MS, s_.play.interval)
                              : std::max(80.0, own);
  return FrameTiming{list, interval};
}

int PetWindow::frameNow(double now) const {
  const FrameTiming t = frameTiming();
  return (*t.list)[cycleIndex(now - s_.playStart, t.interval, t.list->size())];
}

// Builds the paint for this moment, compares it with the last one, and asks the surface to repaint
// as little as the change allows.
void PetWindow::render(double now) {
  PetPaint next;
  // One read of the size per frame: the store is read from disk at every use.
  const double u = unit();
  const double bw = engine::FRAME_W * u, bh = engine::FRAME_H * u;
  // The same box position as boxX and boxY, computed here from the single unit read.
  const double bx = std::round((clientW() - bw) / 2), by = clientH() - bh - FLOOR_MARGIN;
  // With no sheet, or with the pet away, the paint stays invisible, so paintBounds is empty.
  if (s_.sheet && s_.mode != PetMode::away) {
    next.visible = true;
    // The origin defaults to the bottom centre of the box (0.5, 1). Only the held and air modes
    // override it.
    double dx = 0, dy = 0, r = 0, sx = 1, sy = 1, ox = 0.5, oy = 1;
    bool flip = s_.dir < 0;
    if (s_.play.composite()) {
      const int n = engine::motionStepCount(s_.play.steps);
      // Composite steps cycle every stepMs. A step marked turned flips the facing for that step.
      const int i = int(cycleIndex(now - s_.playStart, s_.play.stepMs, size_t(n)));
      const engine::MotionStep t = engine::motionStep(s_.play.steps, i, flip);
      dx = t.dx * u;
      dy = t.dy * u;
      r = t.r;
      sx = t.sx;
      sy = t.sy;
      if (t.turned) flip = !flip;
    }
    // The landing squash is stepped by LAND_STEP_MS from landStart. Once its steps run out, render
    // clears landPlay itself, so later frames skip it. Before landStart the index is clamped to
    // step 0.
    if (s_.landPlay.size() >= 6) {
      const double i = std::floor((now - s_.landStart) / LAND_STEP_MS);
      if (i >= engine::motionStepCount(s_.landPlay)) {
        s_.landPlay.clear();
      } else {
        // The squash also applies its rotation wobble, as composite steps do.
        const engine::MotionStep t = engine::motionStep(s_.landPlay, int(std::max(0.0, i)), flip);
        sx *= t.sx;
        sy *= t.sy;
        // Only the horizontal offset of the landing step is applied; its dy is not used.
        dx += t.dx * u;
        r += t.r;
      }
    }
    if (s_.mode == PetMode::held || s_.mode == PetMode::air) {
      const bool held = s_.mode == PetMode::held;
      const engine::AirTransform a =
          engine::airTransform(held, s_.swing.angle, held ? 10 : (s_.body ? s_.body->lift : 0),
                               s_.body ? s_.body->vx : 0);
      r += a.r;
      sx *= a.sx;
      sy *= a.sy;
      ox = a.ox;
      oy = a.oy;
    }
    sprite::DrawOptions& o = next.draw;
    o.frame = frameNow(now);
    o.unit = u;
    o.flip = flip;
    // Every transform value is clamped here, so a corrupt choreography record cannot reach the
    // painter.
    o.x = bx + finiteOr(dx, 0, 4096);
    o.y = by + finiteOr(dy, 0, 4096);
    o.r = finiteOr(r, 0, 3600);
    o.sx = finiteOr(sx, 1, 16);
    o.sy = finiteOr(sy, 1, 16);
    o.ox = ox;
    o.oy = oy;
    o.alpha = 1;
    next.sheetKey = sheetSerial_;
    next.lookKey = lookSerial_;
  }
  if (mark_ && mark_->isVisible() && mark_->property("class").toString().contains("sleep")) {
    const QPoint at = sleepMarkAt(bx, by, bw, bh);
    if (mark_->pos() != at) mark_->move(at);  // follows a size change
  }
  const bool over = overActive();
  // An unchanged paint needs no repaint, unless the overlay is active now or was active on the
  // last frame.
  if (next == paint_ && !over && !overWasActive_) return;
  if (surface_) {
    // While the overlay runs, and on the one frame after it ends, the whole surface repaints, so
    // the overlay's last drawing is cleared.
    if (over || overWasActive_) {
      surface_->update();
    } else if (const auto changed = frameChangeBounds(paint_, next)) {
      // Idle frames often differ in a few rows (a breath, an ear): repaint and send only those,
      // and an outfit only where it moved with the frame.
      QRegion region(*changed);
      const std::vector<QRect> was = outfitBounds(paint_), now = outfitBounds(next);
      // Outfit rectangles are added only when they moved. Otherwise the pixel diff alone covers
      // the change.
      if (was != now) {
        for (const QRect& r : was) region += r;
        for (const QRect& r : now) region += r;
      }
      if (!region.isEmpty()) surface_->update(region);
    } else {
      // Any other change repaints the union of the old and new drawn bounds.
      surface_->update(paintBounds(paint_).united(paintBounds(next)));
    }
  }
  // Remembering the overlay state gives the one extra full repaint after the overlay ends.
  overWasActive_ = over;
  paint_ = next;
}

QPoint PetWindow::sleepMarkAt(double bx, double by, double bw, double bh) {
  // MARK_X and MARK_Y are fractions of the box size, so the mark scales with the pet.
  return QPoint(int(std::lround(bx + MARK_X * bw)), int(std::lround(by + MARK_Y * bh)));
}

QRect PetWindow::paintBounds(const PetPaint& p) const {
  if (!p.visible) return {};
  const sprite::DrawOptions& o = p.draw;
  const double w = engine::FRAME_W * o.unit, h = engine::FRAME_H * o.unit;
  QRect r = drawnArea(o, QRectF(0, 0, w, h));
  for (const QRect& outfit : outfitBounds(p)) r |= outfit;
  return r;
}

std::vector<QRect> PetWindow::outfitBounds(const PetPaint& p) const {
  std::vector<QRect> out;
  if (!p.visible) return out;
  const auto rects =
      sprite::outfitRects(p.draw, s_.manifest ? &*s_.manifest : nullptr, s_.equipped, s_.outfits);
  for (const QRectF& r : rects) out.push_back(drawnArea(p.draw, r));
  return out;
}

// Returns nullopt when a partial repaint cannot be worked out, and an empty QRect when both frames
// have identical pixels. Both paints must be visible, have the same sheet and look keys, and
// differ in nothing but the frame.
std::optional<QRect> PetWindow::frameChangeBounds(const PetPaint& from, const PetPaint& to) {
  if (!from.visible || !to.visible || from.sheetKey != to.sheetKey || from.lookKey != to.lookKey ||
      !s_.sheet)
    return std::nullopt;
  sprite::DrawOptions same = to.draw;
  same.frame = from.draw.frame;
  if (!(same == from.draw)) return std::nullopt;
  const sprite::Sheet& sheet = *s_.sheet;
  const int cw = int(std::lround(sheet.cellW)), ch = int(std::lround(sheet.cellH));
  auto cellAt = [&](int frame) {
    // Cells run row by row: with 4 columns, frame 6 is column 2, row 1.
    return QRect((frame % sheet.cols) * cw, (frame / sheet.cols) * ch, cw, ch);
  };
  const QRect a = cellAt(from.draw.frame), b = cellAt(to.draw.frame);
  const QRect whole = sheet.img.rect();
  // A depth of 32 is required because each row is read as quint32 pixels. Cells outside the image,
  // or negative frames, fall back to a full repaint.
  if (cw < 1 || ch < 1 || from.draw.frame < 0 || to.draw.frame < 0 || !whole.contains(a) ||
      !whole.contains(b) || sheet.img.depth() != 32)
    return std::nullopt;

  // The cache of diffs per frame pair is tied to the image's cacheKey and is emptied whenever
  // another sheet is in use.
  if (cellChangesSheet_ != sheet.img.cacheKey()) {
    cellChanges_.clear();
    cellChangesSheet_ = sheet.img.cacheKey();
  }
  const auto key = std::make_pair(from.draw.frame, to.draw.frame);
  auto it = cellChanges_.find(key);
  if (it == cellChanges_.end()) {
    // The bounding box of differing pixels, with inclusive corners; right < 0 means no pixel
    // differed.
    int left = cw, top = ch, right = -1, bottom = -1;
    for (int y = 0; y < ch; ++y) {
      const auto* ra = reinterpret_cast<const quint32*>(sheet.img.constScanLine(a.y() + y)) + a.x();
      const auto* rb = reinterpret_cast<const quint32*>(sheet.img.constScanLine(b.y() + y)) + b.x();
      for (int x = 0; x < cw; ++x) {
        if (ra[x] == rb[x]) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    const QRect diff = right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    it = cellChanges_.emplace(key, diff).first;
  }
  // An empty rect gives render an empty region, so nothing is repainted.
  if (it->second.isNull()) return QRect();  // the same picture

  // The cell's image pixels into the frame box, then the box's own transform (as drawn).
  const sprite::DrawOptions& o = to.draw;
  const double w = engine::FRAME_W * o.unit, h = engine::FRAME_H * o.unit;
  // Scales cell pixels to box pixels: a 64 px cell in a 128 px box gives a factor of 2.
  const double kx = w / cw, ky = h / ch;
  QRectF local(it->second.x() * kx, it->second.y() * ky, it->second.width() * kx,
               it->second.height() * ky);
  // A flipped frame is drawn mirrored inside the box, so the diff is mirrored the same way.
  if (o.flip) local.moveLeft(w - local.right());
  return drawnArea(o, local);
}

void PetWindow::paint(QPainter& p) {
  ++repaints_;
  if (paint_.visible && s_.sheet) {
    drawPet(p, *s_.sheet, paint_.draw, s_.manifest ? &*s_.manifest : nullptr, s_.equipped,
            s_.outfits);
    // Start-up time is judged from the log: its time stamp against the launch.
    if (!firstFrameLogged_) {
      firstFrameLogged_ = true;
      debugLog(QStringLiteral("first frame"));
    }
  }
  // The questions overlay is painted last, over the pet.
  if (questions_.paintOver) questions_.paintOver(p);
}

void PetWindow::animateMark(bool love) {
  if (!mark_) return;
  // The opacity effect and both animations are created once, on first use, and are parented to the
  // mark.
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
  // Every call stops running animations and restores full opacity, so a mark that is not love
  // stays fully visible.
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
