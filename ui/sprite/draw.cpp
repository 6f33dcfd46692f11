#include "ui/sprite/draw.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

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
// The painter's own format for the cell of a one-byte sheet; the sheet itself as it is otherwise.
const QImage& drawable(const Sheet& sheet, int frame, QRectF& src) {
  if (sheet.img.format() != QImage::Format_Indexed8) return sheet.img;
  const int cw = int(sheet.cellW), ch = int(sheet.cellH);
  if (sheet.cellFrame != frame || sheet.cell.size() != QSize(cw, ch)) {
    if (sheet.cell.size() != QSize(cw, ch))
      sheet.cell = QImage(cw, ch, QImage::Format_ARGB32_Premultiplied);
    // The table holds only opaque and clear colours, premultiplied alike.
    QRgb lut[256] = {};
    const QList<QRgb> table = sheet.img.colorTable();
    std::copy_n(table.cbegin(), std::min<qsizetype>(table.size(), 256), lut);
    const int x0 = int(src.x()), y0 = int(src.y());
    for (int y = 0; y < ch; ++y) {
      const uchar* in = sheet.img.constScanLine(y0 + y) + x0;
      auto* out = reinterpret_cast<QRgb*>(sheet.cell.scanLine(y));
      for (int x = 0; x < cw; ++x) out[x] = lut[in[x]];
    }
    sheet.cellFrame = frame;
  }
  src.moveTo(0, 0);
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
    const QImage& img = drawable(sheet, o.frame, src);
    p.drawImage(QRectF(0, 0, w, h), img, src);
    p.restore();
  }
  drawLayer(p, kSlots[1], o, manifest, equipped, outfits);
  drawLayer(p, kSlots[2], o, manifest, equipped, outfits);
  p.restore();
}

}  // namespace kv::sprite
