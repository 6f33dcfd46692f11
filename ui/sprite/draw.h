#pragma once
// Draws one frame of a pet, outfits included, enlarged with nearest-neighbour sampling.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <map>
#include <vector>

#include "ui/engine/outfit.h"
#include "ui/sprite/sheet.h"

class QPainter;

namespace kv::sprite {

struct DrawOptions {
  int frame = 0;
  double unit = 2;  // logical pixels per sprite pixel
  bool flip = false;
  double x = 0, y = 0;  // top-left of the frame box
  double r = 0;         // degrees, clockwise
  double sx = 1, sy = 1;
  double ox = 0.5, oy = 1;  // pivot as fractions of the box
  double alpha = 1;
  bool operator==(const DrawOptions&) const = default;
};

// Image URL -> decoded outfit picture.
using OutfitImages = std::map<QString, QImage>;

// The frame box's place, rotation and scale about its pivot, as drawPet applies it.
QTransform boxTransform(const DrawOptions& o);

// Where drawPet puts the outfit layers of this frame, in frame-box pixels (before the box's own
// transform); an outfit may reach beyond the box.
std::vector<QRectF> outfitRects(const DrawOptions& o, const engine::SpriteManifest* manifest,
                                const engine::Equipped& equipped, const OutfitImages& outfits);

void drawPet(QPainter& p, const Sheet& sheet, const DrawOptions& o,
             const engine::SpriteManifest* manifest, const engine::Equipped& equipped,
             const OutfitImages& outfits);

}  // namespace kv::sprite
