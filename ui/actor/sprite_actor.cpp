/*
 * Turns an actor's look, play, facing, landing squash and air pose into one frame's draw options.
 * Each update compares those options with the last frame's and returns the window region that must
 * repaint. compose builds the transform from composite motion steps, landing steps and the air
 * pose, clamping every value. When only the frame index changed, frameChangeBounds compares the
 * two sheet cells pixel by pixel and caches the result per frame pair and sheet image. paint draws
 * only what update last stored, so the picture moves only after update runs.
 */
#include "ui/actor/sprite_actor.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "ui/engine/physics.h"

namespace kv::actor {

namespace {
// Last-resort frame list, used when neither the play's list nor "idle" has frames, so
// frameTiming's list is never empty.
const std::vector<int> kFrameZero{0};

// Keeps a bad choreography record from producing transforms that cannot be drawn.
double finiteOr(double v, double dflt, double limit) {
  // NaN or infinity gives the default; a finite value is clamped, e.g. finiteOr(5000, 0, 4096)
  // gives 4096.
  return std::isfinite(v) ? std::clamp(v, -limit, limit) : dflt;
}

// floor(elapsed / per) modulo n, without overflowing for tiny periods or long plays.
size_t cycleIndex(double elapsed, double per, size_t n) {
  // The negated comparisons also send NaN periods and NaN elapsed times to index 0, as well as
  // times before the play started.
  if (n == 0 || !(per > 0) || !(elapsed > 0)) return 0;
  // The quotient stays a double until after fmod, so a huge count cannot overflow a size_t.
  // Example: elapsed 950, per 300, n 4 gives floor 3 and index 3; elapsed 1250 gives floor 4 and
  // wraps to 0.
  const double i = std::fmod(std::floor(elapsed / per), double(n));
  return std::isfinite(i) && i >= 0 ? std::min(n - 1, size_t(i)) : 0;
}

// A rectangle of the frame box as drawn in the window (the box's own transform), with a
// margin for the rounding of transformed edges.
QRect drawnArea(const sprite::DrawOptions& o, const QRectF& inBox) {
  // mapRect gives the bounding box of the rotated and scaled rectangle, and toAlignedRect rounds
  // it outward to whole pixels.
  return sprite::boxTransform(o).mapRect(inBox).toAlignedRect().adjusted(-2, -2, 2, 2);
}
}  // namespace

// Starts on the "idle" play resolved against the default look's action table.
SpriteActor::SpriteActor() : play_(engine::resolve(nullptr, look_.actions, "idle", 0)) {}

void SpriteActor::setLook(Look look) {
  look_ = std::move(look);
  // Bumping the key makes the next ActorPaint differ even when the draw options match, so update
  // repaints whole bounds instead of diffing cells across two looks.
  ++lookKey_;
}

void SpriteActor::startPlay(engine::Play play, double start, FramePace pace) {
  play_ = std::move(play);
  playStart_ = start;
  pace_ = pace;
}

// A list of fewer than six numbers leaves landing() false, so it has no effect.
void SpriteActor::land(std::vector<double> steps, double start) {
  landSteps_ = std::move(steps);
  landStart_ = start;
}

SpriteActor::FrameTiming SpriteActor::frameTiming() const {
  const std::vector<int>* list = &kFrameZero;
  const engine::ActionTable& actions = look_.actions;
  auto it = actions.find(play_.frames);
  // A missing or empty frame list falls back to "idle", and then to kFrameZero.
  if (it == actions.end() || it->second.empty()) it = actions.find(QStringLiteral("idle"));
  if (it != actions.end() && !it->second.empty()) list = &it->second;
  // Example: with pace {80, 300}, a play interval of 50 becomes 80, and an interval of 0 becomes
  // 300.
  const double own = play_.interval > 0 ? play_.interval : pace_.defaultMs;
  return FrameTiming{list, std::max(pace_.minMs, own)};
}

int SpriteActor::frameNow(double now) const {
  const FrameTiming t = frameTiming();
  return (*t.list)[cycleIndex(now - playStart_, t.interval, t.list->size())];
}

double SpriteActor::nextFrameChange(double now) const {
  const FrameTiming t = frameTiming();
  if (t.list->size() <= 1) return std::numeric_limits<double>::infinity();
  const double elapsed = now - playStart_;
  // Example: playStart 1000, interval 300, now 1700 gives elapsed 700, k = 3 and a boundary at
  // 1900. Before the start, k is 1, so the first change comes at playStart + interval.
  const double k = elapsed > 0 ? std::floor(elapsed / t.interval) + 1 : 1;
  const double boundary = playStart_ + k * t.interval;
  return std::isfinite(boundary) ? boundary : std::numeric_limits<double>::infinity();
}

sprite::DrawOptions SpriteActor::compose(double now, const BoxGeometry& box,
                                         const std::optional<AirPose>& air) {
  const double u = box.unit;
  double dx = 0, dy = 0, r = 0, sx = 1, sy = 1, ox = 0.5, oy = 1;
  // Facing left starts mirrored; a composite step may invert it again.
  bool flip = dir_ < 0;
  if (play_.composite()) {
    const int n = engine::motionStepCount(play_.steps);
    // Composite steps cycle one per stepMs from the play's start, independently of the frame
    // interval.
    const int i = int(cycleIndex(now - playStart_, play_.stepMs, size_t(n)));
    const engine::MotionStep t = engine::motionStep(play_.steps, i, flip);
    dx = t.dx * u;
    dy = t.dy * u;
    r = t.r;
    sx = t.sx;
    sy = t.sy;
    if (t.turned) flip = !flip;
  }
  if (landing()) {
    // Times before landStart floor to negative indices, which are clamped to step 0 below.
    const double i = std::floor((now - landStart_) / LAND_STEP_MS);
    if (i >= engine::motionStepCount(landSteps_)) {
      // Clearing the steps ends the squash. This is why compose is not const. Example: with three
      // steps, 180 ms after landStart the index is 3, so the squash stops.
      landSteps_.clear();
    } else {
      // The squash also applies its rotation wobble, as composite steps do.
      const engine::MotionStep t = engine::motionStep(landSteps_, int(std::max(0.0, i)), flip);
      // Squash scales multiply onto the play's scales, and its x offset and rotation add to them.
      sx *= t.sx;
      sy *= t.sy;
      dx += t.dx * u;
      r += t.r;
    }
  }
  if (air) {
    const engine::AirTransform a = engine::airTransform(air->held, air->angle, air->lift, air->vx);
    r += a.r;
    sx *= a.sx;
    sy *= a.sy;
    // The air pose replaces the origin outright, unlike scale and rotation, which combine.
    ox = a.ox;
    oy = a.oy;
  }
  sprite::DrawOptions o;
  o.frame = frameNow(now);
  o.unit = u;
  o.flip = flip;
  // Offsets are in pixels here, because they were multiplied by the unit. Any non-finite value
  // falls back to the identity transform.
  o.x = box.x + finiteOr(dx, 0, 4096);
  o.y = box.y + finiteOr(dy, 0, 4096);
  o.r = finiteOr(r, 0, 3600);
  o.sx = finiteOr(sx, 1, 16);
  o.sy = finiteOr(sy, 1, 16);
  o.ox = ox;
  o.oy = oy;
  o.alpha = 1;
  return o;
}

std::optional<QRegion> SpriteActor::update(double now, const BoxGeometry* box,
                                           const std::optional<AirPose>& air) {
  ActorPaint next;
  // With no box or no sheet, the paint stays invisible with defaults, so hiding still differs from
  // the last visible paint and repaints its old bounds.
  if (box && look_.sheet) {
    next.visible = true;
    next.draw = compose(now, *box, air);
    next.lookKey = lookKey_;
  }
  // Nothing stored changes when the frame is identical.
  if (next == paint_) return std::nullopt;
  std::vector<QRect> outfits = outfitBounds(next);
  const QRect nextBounds = bounds(next, outfits);
  QRegion region;
  // Only a frame-index change on the same look can take the cell-diff path.
  if (const auto changed = frameChangeBounds(paint_, next)) {
    // Idle frames often differ in a few rows (a breath, an ear): repaint only those, and an
    // outfit only where it moved with the frame.
    region = QRegion(*changed);
    if (outfits != paintedOutfits_) {
      for (const QRect& r : paintedOutfits_) region += r;
      for (const QRect& r : outfits) region += r;
    }
  } else {
    // Old and new bounds are both repainted. If the last paint was invisible, its empty bounds add
    // nothing.
    region = QRegion(paintedBounds_.united(nextBounds));
  }
  // Stored only after the region is built, because the diff and the region need the previous paint
  // and bounds.
  paint_ = next;
  paintedOutfits_ = std::move(outfits);
  paintedBounds_ = nextBounds;
  return region;
}

QRect SpriteActor::bounds(const ActorPaint& p, const std::vector<QRect>& outfits) const {
  if (!p.visible) return {};
  const sprite::DrawOptions& o = p.draw;
  // The frame box is FRAME_W by FRAME_H units, scaled to pixels by the unit.
  const double w = engine::FRAME_W * o.unit, h = engine::FRAME_H * o.unit;
  QRect r = drawnArea(o, QRectF(0, 0, w, h));
  for (const QRect& outfit : outfits) r |= outfit;
  return r;
}

std::vector<QRect> SpriteActor::outfitBounds(const ActorPaint& p) const {
  std::vector<QRect> out;
  if (!p.visible) return out;
  for (const QRectF& r :
       sprite::outfitRects(p.draw, look_.manifestOrNull(), look_.equipped, look_.outfits))
    out.push_back(drawnArea(p.draw, r));
  return out;
}

std::optional<QRect> SpriteActor::frameChangeBounds(const ActorPaint& from, const ActorPaint& to) {
  if (!from.visible || !to.visible || from.lookKey != to.lookKey || !look_.sheet)
    return std::nullopt;
  sprite::DrawOptions same = to.draw;
  same.frame = from.draw.frame;
  if (!(same == from.draw)) return std::nullopt;
  const sprite::Sheet& sheet = *look_.sheet;
  const int cw = int(std::lround(sheet.cellW)), ch = int(std::lround(sheet.cellH));
  auto cellAt = [&](int frame) {
    // Cells run row-major, cols to a row. Example: cols 4, frame 6, cells 32 px gives x 64, y 32.
    return QRect((frame % sheet.cols) * cw, (frame / sheet.cols) * ch, cw, ch);
  };
  const QRect a = cellAt(from.draw.frame), b = cellAt(to.draw.frame);
  const QRect whole = sheet.img.rect();
  // The diff reads raw bytes at one or four per pixel, so other depths, degenerate cells and cells
  // outside the image fall back to a full repaint.
  if (cw < 1 || ch < 1 || from.draw.frame < 0 || to.draw.frame < 0 || !whole.contains(a) ||
      !whole.contains(b) || (sheet.img.depth() != 32 && sheet.img.depth() != 8))
    return std::nullopt;

  // The cache is tied to the image's cacheKey, so a different sheet image discards every stored
  // pair.
  if (cellChangesSheet_ != sheet.img.cacheKey()) {
    cellChanges_.clear();
    cellChangesSheet_ = sheet.img.cacheKey();
  }
  // The pair is ordered, so (a, b) and (b, a) are cached separately.
  const auto key = std::make_pair(from.draw.frame, to.draw.frame);
  auto it = cellChanges_.find(key);
  if (it == cellChanges_.end()) {
    // left and top start at the far edge and right at -1, so the first changed row sets them and
    // right < 0 means no row differed.
    int left = cw, top = ch, right = -1, bottom = -1;
    const int bytes = sheet.img.depth() / 8;  // a one-byte sheet's colours are all distinct
    const qsizetype line = sheet.img.bytesPerLine();
    const uchar* ra = sheet.img.constBits() + a.y() * line + a.x() * bytes;
    const uchar* rb = sheet.img.constBits() + b.y() * line + b.x() * bytes;
    for (int y = 0; y < ch; ++y, ra += line, rb += line) {
      // Most rows of two frames are the same; a changed one is searched from both ends.
      if (std::memcmp(ra, rb, size_t(cw) * bytes) == 0) continue;
      // memcpy into 32-bit words compares whole pixels without unaligned reads.
      auto same = [&](int x) {
        if (bytes == 1) return ra[x] == rb[x];
        quint32 pa, pb;
        std::memcpy(&pa, ra + x * 4, 4);
        std::memcpy(&pb, rb + x * 4, 4);
        return pa == pb;
      };
      // memcmp already found a difference in this row, so both scans stop inside it.
      int l = 0, r = cw - 1;
      while (same(l)) ++l;
      while (same(r)) --r;
      left = std::min(left, l);
      right = std::max(right, r);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    // QRect built from corner points is inclusive; a null rect is cached for identical cells.
    const QRect diff = right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    it = cellChanges_.emplace(key, diff).first;
  }
  // An empty rectangle makes update repaint nothing for the frame itself, and only outfits that
  // moved.
  if (it->second.isNull()) return QRect();  // the same picture

  // The cell's image pixels into the frame box, then the box's own transform (as drawn).
  const sprite::DrawOptions& o = to.draw;
  const double w = engine::FRAME_W * o.unit, h = engine::FRAME_H * o.unit;
  // Example: a 32 px cell in a 64 px box gives kx 2, so changed columns 10 to 13 become local x
  // 20, width 8.
  const double kx = w / cw, ky = h / ch;
  QRectF local(it->second.x() * kx, it->second.y() * ky, it->second.width() * kx,
               it->second.height() * ky);
  // Mirrors within the box: with w 64, local 20 to 28 becomes 36 to 44.
  if (o.flip) local.moveLeft(w - local.right());
  return drawnArea(o, local);
}

void SpriteActor::paint(QPainter& p) const {
  // Draws only the stored paint; this call computes nothing new, and it passes drawn_ the current
  // play's frame list and lookKey_.
  if (!paint_.visible || !look_.sheet) return;
  drawn_.draw(p, *look_.sheet, paint_.draw, look_.manifestOrNull(), look_.equipped, look_.outfits,
              lookKey_, *frameTiming().list);
}

}  // namespace kv::actor
