#include "ui/sprite/draw.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace kv::sprite {

namespace {
const QString kSlots[] = {QStringLiteral("back"), QStringLiteral("neck"), QStringLiteral("head")};

// The slot's outfit picture and its box in sprite pixels for this frame, when one is drawn.
const QImage* layer(const QString& slot, const DrawOptions& o,
                    const engine::SpriteManifest* manifest, const engine::Equipped& equipped,
                    const OutfitImages& outfits, engine::OutfitBox& b) {
  const auto item = equipped.find(slot);
  if (item == equipped.end()) return nullptr;
  const auto img = outfits.find(item->second.imageUrl);
  if (img == outfits.end() || img->second.isNull()) return nullptr;
  static const std::vector<engine::Anchor> kNoAnchors;
  b = engine::outfitBox(slot, item->second, o.frame,
                        manifest && manifest->fit ? &*manifest->fit : nullptr,
                        manifest ? manifest->anchors : kNoAnchors, o.flip);
  return &img->second;
}

void drawLayer(QPainter& p, const QString& slot, const DrawOptions& o,
               const engine::SpriteManifest* manifest, const engine::Equipped& equipped,
               const OutfitImages& outfits) {
  engine::OutfitBox b;
  const QImage* img = layer(slot, o, manifest, equipped, outfits, b);
  if (!img) return;
  p.save();
  if (b.flip) {
    const double cx = (b.x + b.size / 2) * o.unit;
    p.translate(cx, 0);
    p.scale(-1, 1);
    p.translate(-cx, 0);
  }
  p.drawImage(QRectF(b.x * o.unit, b.y * o.unit, b.size * o.unit, b.size * o.unit), *img);
  p.restore();
}
// Unpacks one row of a one-byte cell. Art comes in runs, wide clear stretches above all: eight
// equal pixels in a row are filled with one look-up.
void unpackRow(const uchar* in, QRgb* out, int n, const QRgb* lut) {
  constexpr quint64 kEach = 0x0101010101010101ULL;
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    quint64 v;
    std::memcpy(&v, in + x, 8);
    if (v == (v & 0xff) * kEach) {
      std::fill_n(out + x, 8, lut[v & 0xff]);
      continue;
    }
    for (int i = 0; i < 8; ++i) out[x + i] = lut[in[x + i]];
  }
  for (; x < n; ++x) out[x] = lut[in[x]];
}

// The painter's own format for the cell of a one-byte sheet, unpacked at least where `need`
// says (cell pixels); the sheet itself as it is otherwise.
const QImage& drawable(const Sheet& sheet, int frame, QRectF& src, const QRect& need) {
  if (sheet.img.format() != QImage::Format_Indexed8) return sheet.img;
  const int cw = int(sheet.cellW), ch = int(sheet.cellH);
  src.moveTo(0, 0);
  if (sheet.cell.size() != QSize(cw, ch)) {
    sheet.cell = QImage(cw, ch, QImage::Format_ARGB32_Premultiplied);
    sheet.cellFrame = -1;
  }
  if (sheet.cellFrame != frame) {
    sheet.cellFrame = frame;
    sheet.cellDone = QRect();
  }
  const QRect want = need & sheet.cell.rect();
  const QRect done = sheet.cellDone;
  if (want.isEmpty() || done.contains(want)) return sheet.cell;
  // What is unpacked stays one rectangle: what lies between is unpacked too.
  const QRect next = done.isEmpty() ? want : done | want;
  // The table holds only opaque and clear colours, premultiplied alike.
  QRgb lut[256] = {};
  const QList<QRgb> table = sheet.img.colorTable();
  std::copy_n(table.cbegin(), std::min<qsizetype>(table.size(), 256), lut);
  const int x0 = (frame % sheet.cols) * cw, y0 = (frame / sheet.cols) * ch;
  const qsizetype inLine = sheet.img.bytesPerLine(), outLine = sheet.cell.bytesPerLine();
  const uchar* inBits = sheet.img.constBits();
  uchar* outBits = sheet.cell.bits();
  auto unpack = [&](int y, int from, int to) {
    if (from >= to) return;
    const uchar* in = inBits + (y0 + y) * inLine + x0 + from;
    auto* out = reinterpret_cast<QRgb*>(outBits + y * outLine) + from;
    unpackRow(in, out, to - from, lut);
  };
  for (int y = next.top(); y <= next.bottom(); ++y) {
    if (done.isEmpty() || y < done.top() || y > done.bottom()) {
      unpack(y, next.left(), next.right() + 1);
    } else {
      unpack(y, next.left(), done.left());
      unpack(y, done.right() + 1, next.right() + 1);
    }
  }
  sheet.cellDone = next;
  return sheet.cell;
}
}  // namespace

std::vector<QRectF> outfitRects(const DrawOptions& o, const engine::SpriteManifest* manifest,
                                const engine::Equipped& equipped, const OutfitImages& outfits) {
  std::vector<QRectF> out;
  if (equipped.empty()) return out;
  for (const QString& slot : kSlots) {
    engine::OutfitBox b;
    if (layer(slot, o, manifest, equipped, outfits, b))
      out.emplace_back(b.x * o.unit, b.y * o.unit, b.size * o.unit, b.size * o.unit);
  }
  return out;
}

QTransform boxTransform(const DrawOptions& o) {
  const double w = engine::FRAME_W * o.unit, h = engine::FRAME_H * o.unit;
  QTransform t;
  t.translate(o.x + w * o.ox, o.y + h * o.oy);
  t.rotate(o.r);
  t.scale(o.sx, o.sy);
  t.translate(-w * o.ox, -h * o.oy);
  return t;
}

void drawPet(QPainter& p, const Sheet& sheet, const DrawOptions& o,
             const engine::SpriteManifest* manifest, const engine::Equipped& equipped,
             const OutfitImages& outfits) {
  if (sheet.img.isNull() || sheet.cols < 1 || !std::isfinite(o.unit) || o.unit <= 0) return;
  const double w = engine::FRAME_W * o.unit, h = engine::FRAME_H * o.unit;
  const int col = o.frame % sheet.cols;
  const int row = o.frame / sheet.cols;

  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.setOpacity(p.opacity() * o.alpha);
  p.setTransform(boxTransform(o), true);

  drawLayer(p, kSlots[0], o, manifest, equipped, outfits);
  QRectF src(col * sheet.cellW, row * sheet.cellH, sheet.cellW, sheet.cellH);
  // A frame beyond the sheet's cells has nothing to show.
  if (o.frame >= 0 && src.right() <= sheet.img.width() + 0.5 &&
      src.bottom() <= sheet.img.height() + 0.5) {
    p.save();
    if (o.flip) {
      p.translate(w, 0);
      p.scale(-1, 1);
    }
    // A clipped drawing (a repaint of what changed) needs only the cell under the clip, with
    // a pixel's margin for the sampling.
    QRect need(0, 0, int(sheet.cellW), int(sheet.cellH));
    if (p.hasClipping()) {
      const QRectF clip = p.clipBoundingRect();  // in the frame box's own pixels
      const double kx = sheet.cellW / w, ky = sheet.cellH / h;
      auto at = [](double v, double limit) { return std::clamp(v, -1.0, limit + 1); };
      need = QRect(QPoint(int(std::floor(at(clip.left() * kx, sheet.cellW))) - 1,
                          int(std::floor(at(clip.top() * ky, sheet.cellH))) - 1),
                   QPoint(int(std::ceil(at(clip.right() * kx, sheet.cellW))) + 1,
                          int(std::ceil(at(clip.bottom() * ky, sheet.cellH))) + 1));
    }
    const QImage& img = drawable(sheet, o.frame, src, need);
    p.drawImage(QRectF(0, 0, w, h), img, src);
    p.restore();
  }
  drawLayer(p, kSlots[1], o, manifest, equipped, outfits);
  drawLayer(p, kSlots[2], o, manifest, equipped, outfits);
  p.restore();
}

void DrawnFrames::draw(QPainter& p, const Sheet& sheet, const DrawOptions& o,
                       const engine::SpriteManifest* manifest, const engine::Equipped& equipped,
                       const OutfitImages& outfits, qint64 lookKey, const std::vector<int>& keep) {
  auto direct = [&] { drawPet(p, sheet, o, manifest, equipped, outfits); };
  const bool kept = std::find(keep.begin(), keep.end(), o.frame) != keep.end();
  if (!kept || sheet.img.isNull() || !std::isfinite(o.unit) || o.unit <= 0 || o.r != 0 ||
      o.sx != 1 || o.sy != 1 || o.alpha != 1 || p.opacity() != 1 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver || !p.paintEngine() ||
      p.paintEngine()->type() != QPaintEngine::Raster)
    return direct();
  const QTransform full = boxTransform(o) * p.deviceTransform();
  // Off the device's top or left, rounding to whole pixels would not move with the box.
  if (full.type() > QTransform::TxScale || !(full.m11() > 0) || !(full.m22() > 0) ||
      !(full.dx() >= 0) || !(full.dy() >= 0) || full.dx() > 1e6 || full.dy() > 1e6)
    return direct();
  const double ix = std::floor(full.dx()), iy = std::floor(full.dy());
  const Setting now{lookKey,    sheet.img.cacheKey(), o.unit,         o.flip,
                    full.m11(), full.m22(),           full.dx() - ix, full.dy() - iy};
  if (!(now == setting_)) {
    drawn_.clear();
    setting_ = now;
  }
  // Copied on whole device pixels, unscaled: the painter's own scale must undo exactly.
  const QTransform toDevice = p.worldTransform().inverted() * p.deviceTransform();
  bool invertible = false;
  const QTransform fromDevice = toDevice.inverted(&invertible);
  auto copyAt = [&](QPoint at) {
    const double tx = ix + at.x(), ty = iy + at.y();
    const QTransform world = QTransform::fromTranslate(tx, ty) * fromDevice;
    const QTransform d = world * toDevice;
    if (!invertible || d.type() > QTransform::TxTranslate || d.dx() != tx || d.dy() != ty)
      return std::optional<QTransform>();
    return std::optional<QTransform>(world);
  };
  auto it = std::find_if(drawn_.begin(), drawn_.end(),
                         [&](const Drawn& d) { return d.frame == o.frame; });
  if (it == drawn_.end()) {
    // Drawn at the box's fraction of a pixel: a whole-pixel move does not change which
    // image pixels the scaling picks.
    DrawOptions atZero = o;
    atZero.x = 0;
    atZero.y = 0;
    QRectF local(0, 0, engine::FRAME_W * o.unit, engine::FRAME_H * o.unit);
    for (const QRectF& r : outfitRects(atZero, manifest, equipped, outfits)) local |= r;
    const QTransform frac(now.m11, 0, 0, now.m22, now.fx, now.fy);
    const QRect area = frac.mapRect(local).toAlignedRect().adjusted(-1, -1, 1, 1);
    std::vector<int> frames = keep;
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    const qsizetype bytes = qsizetype(area.width()) * area.height() * 4;
    if (area.isEmpty() || bytes * qsizetype(frames.size()) > BUDGET_BYTES ||
        !copyAt(area.topLeft()))
      return direct();
    // Earlier plays' frames stay while there is room (idle comes back after a blink), the
    // oldest going first.
    qsizetype used = bytes;
    for (const Drawn& d : drawn_) used += d.img.sizeInBytes();
    for (auto old = drawn_.begin(); used > BUDGET_BYTES && old != drawn_.end();) {
      if (std::find(keep.begin(), keep.end(), old->frame) != keep.end()) {
        ++old;
        continue;
      }
      used -= old->img.sizeInBytes();
      old = drawn_.erase(old);
    }
    QImage img(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return direct();
    img.fill(Qt::transparent);
    {
      QPainter q(&img);
      q.setTransform(frac * QTransform::fromTranslate(-area.x(), -area.y()));
      drawPet(q, sheet, atZero, manifest, equipped, outfits);
    }
    drawn_.push_back(Drawn{o.frame, std::move(img), area.topLeft()});
    it = std::prev(drawn_.end());
    // With every frame of the play drawn, the unpacked cell waits for the next play.
    const bool all = std::all_of(frames.begin(), frames.end(), [&](int f) {
      return std::any_of(drawn_.begin(), drawn_.end(),
                         [f](const Drawn& d) { return d.frame == f; });
    });
    if (all) {
      sheet.cell = QImage();
      sheet.cellFrame = -1;
      sheet.cellDone = QRect();
    }
  }
  const std::optional<QTransform> world = copyAt(it->at);
  if (!world) return direct();
  p.save();
  p.setWorldTransform(*world);
  const QTransform d = p.deviceTransform();  // as the painter itself multiplies it out
  if (d.type() > QTransform::TxTranslate || d.dx() != ix + it->at.x() ||
      d.dy() != iy + it->at.y()) {
    p.restore();
    return direct();
  }
  p.drawImage(QPointF(0, 0), it->img);
  p.restore();
}

}  // namespace kv::sprite
