/*
 * Places an equipped outfit item's square within one sprite frame, and decodes the pet's look,
 * manifest and equipped items from JSON. outfitBox prefers the manifest's fit table, which gives
 * each frame x,y pairs for the head slot, the neck slot and other slots, plus a size. Without a
 * usable fit size it falls back to the frame's anchor, or a fixed anchor when the frame has none.
 * The decoders bound every number, so a box built from decoded data stays near the frame.
 */
#include "ui/engine/outfit.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "ui/engine/json_number.h"

namespace kv::engine {

namespace {
// Outfit offsets and zooms beyond these would only place an item far outside the window.
double bounded(double v, double limit) { return std::clamp(v, -limit, limit); }
}  // namespace

OutfitBox outfitBox(const QString& slot, const OutfitItem& item, int frame,
                    const std::vector<double>* fit, const std::vector<Anchor>& anchors, bool flip) {
  // Yields -1 for a missing table, a negative frame, an index past the end or a non-finite entry,
  // and callers treat any value not above 0 as no fit.
  auto fitAt = [&](int k) -> double {
    if (!fit || frame < 0) return -1;
    const size_t i = size_t(frame) * FIT_STRIDE + size_t(k);
    if (i >= fit->size() || !std::isfinite((*fit)[i])) return -1;
    return (*fit)[i];
  };
  const double dx = item.dx, dy = item.dy;
  const double scale = std::max(1.0, item.scale);
  const double fitSize = fitAt(6);
  const bool neck = slot == QLatin1String("neck");
  const bool back = slot == QLatin1String("back");

  double z = scale;
  // A neck item shrinks by a quarter of the fit size. With fit size 1.5 and scale 2, z = max(1,
  // 1.25) * 2 = 2.5, giving a 40-pixel side.
  if (fitSize > 0) z = neck ? std::max(1.0, fitSize - 0.25) * scale : fitSize * scale;
  const double size = OUTFIT_BASE * z;

  double cx = 0, top = 0;
  if (fitSize > 0) {
    if (slot == QLatin1String("head")) {
      cx = fitAt(0) + dx;
      // The head item is raised 14 pixels per unit of zoom above the fitted head point.
      top = fitAt(1) + 3 - 14 * z + dy;
    } else if (neck) {
      cx = fitAt(2) + dx;
      top = fitAt(3) - 6 * z + dy;
    } else {
      cx = fitAt(4) + dx;
      top = fitAt(5) - 7 * z + dy;
    }
  } else {
    // The fallback {46, 8} equals the defaults manifestFrom gives an anchor with missing numbers.
    const Anchor a =
        frame >= 0 && size_t(frame) < anchors.size() ? anchors[size_t(frame)] : Anchor{46, 8};
    if (neck) {
      cx = a.x + dx;
      top = a.y + 11 + dy;
    } else if (back) {
      cx = a.x - 14 + dx;
      top = a.y + 14 + dy;
    } else {
      cx = a.x + dx;
      // Without a fit, a head item sits above the anchor with its bottom edge 3 pixels below it.
      top = a.y + 3 + dy - size;
    }
  }
  // Mirrors the centre within the 64-pixel frame: a centre at 46 moves to 18.
  if (flip) cx = FRAME_W - cx;
  return OutfitBox{slot, cx - size / 2, top, size, flip};
}

std::optional<SpriteManifest> manifestFrom(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  SpriteManifest m;
  m.actions = actionsFrom(o.value("actions"));
  for (const QJsonValue& a : o.value("anchors").toArray()) {
    const QJsonObject ao = a.toObject();
    m.anchors.push_back(
        {bounded(jsonNumber(ao.value("x"), 46), 1e4), bounded(jsonNumber(ao.value("y"), 8), 1e4)});
  }
  // fit stays nullopt unless the field is an array. Non-number entries become -1, which outfitBox
  // reads as no fit.
  if (o.value("fit").isArray()) {
    std::vector<double> fit;
    for (const QJsonValue& f : o.value("fit").toArray())
      fit.push_back(bounded(jsonNumber(f, -1), 1e4));
    m.fit = std::move(fit);
  }
  const double cols = jsonNumber(o.value("frame").toObject().value("hd_cols"), 0);
  // Fractional column counts truncate, and negative ones become 0.
  m.hdCols = int(std::clamp(cols, 0.0, 4096.0));
  return m;
}

std::optional<SpriteLook> spriteLookFrom(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  SpriteLook look;
  look.url = o.value("url").toString();
  look.smallUrl = o.value("small_url").toString();
  look.hdUrl = o.value("hd_url").toString();
  look.manifest = manifestFrom(o.value("manifest"));
  return look;
}

Equipped equippedFrom(const QJsonValue& v) {
  Equipped out;
  const QJsonObject o = v.toObject();
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (!it->isObject()) continue;
    const QJsonObject io = it->toObject();
    OutfitItem item;
    item.imageUrl = io.value("image_url").toString();
    const QJsonObject effect = io.value("effect").toObject();
    item.dx = bounded(jsonNumber(effect.value("dx"), 0), 1e4);
    item.dy = bounded(jsonNumber(effect.value("dy"), 0), 1e4);
    // Scale is kept within 1 to 64, matching outfitBox's own lower bound of 1.
    item.scale = std::clamp(jsonNumber(effect.value("scale"), 1), 1.0, 64.0);
    out[it.key()] = std::move(item);
  }
  return out;
}

}  // namespace kv::engine
