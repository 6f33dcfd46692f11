/*
 * Chooses and lays out a pet's sprite sheet. planSheet picks the image and its grid from the look
 * and the screen's pixel ratio, loadSheet loads that image through the ImageLoader, and sheetFrom
 * divides it into cells.
 */
#include "ui/sprite/sheet.h"

#include <algorithm>
#include <cmath>

namespace kv::sprite {

// The frame count comes from the manifest's anchors; failing that, it is 20 for a look or
// TEMPLATE_FRAMES without one. The grid sheet is used only when the look has an hdUrl, a manifest
// and a pixel ratio of at least 1.5. For example, 20 frames with hdCols 6 gives ceil(20/6) = 4
// rows.
SheetPlan planSheet(const engine::SpriteLook* look, const QString& templateUrl, double dpr) {
  const engine::SpriteManifest* m = look && look->manifest ? &*look->manifest : nullptr;
  SheetPlan p;
  if (m && !m->anchors.empty()) {
    p.total = int(m->anchors.size());
  } else {
    p.total = look ? 20 : TEMPLATE_FRAMES;
  }
  const bool grid = look && !look->hdUrl.isEmpty() && dpr >= 1.5 && m;
  if (!look) {
    p.url = templateUrl;
  } else if (grid) {
    p.url = look->hdUrl;
  } else {
    p.url = look->url.isEmpty() ? look->smallUrl : look->url;
  }
  p.cols = grid ? std::max(1, m->hdCols) : std::max(1, p.total);
  p.rows = std::max(1, int(std::ceil(double(p.total) / p.cols)));
  return p;
}

// A width of 1283 over 20 columns gives cellW 64.15. The cells are then not whole pixels, so the
// image is kept in ARGB form.
Sheet sheetFrom(const QImage& img, const SheetPlan& plan) {
  Sheet s;
  s.cols = std::max(1, plan.cols);
  s.cellW = double(img.width()) / s.cols;
  s.cellH = double(img.height()) / std::max(1, plan.rows);
  s.total = plan.total;
  // Cells must be whole pixels to be unpacked one at a time.
  const int rows = std::max(1, plan.rows);
  s.img = img.width() % s.cols == 0 && img.height() % rows == 0 ? compactPixelArt(img)
                                                                : expandPixelArt(img);
  return s;
}

void loadSheet(ImageLoader& images, const engine::SpriteLook* look, const QString& templateUrl,
               double dpr, QObject* ctx, std::function<void(const SheetResult&)> done) {
  const SheetPlan plan = planSheet(look, templateUrl, dpr);
  images.loadImage(plan.url, ctx, [plan, done = std::move(done)](const ImageResult& r) {
    SheetResult out;
    if (r.ok()) {
      out.sheet = sheetFrom(r.compact.isNull() ? r.image : r.compact, plan);
    } else {
      out.error = r.error;
    }
    if (done) done(out);
  });
}

}  // namespace kv::sprite
