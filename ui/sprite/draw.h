#pragma once
// Draws one frame of a pet, outfits included, enlarged with nearest-neighbour sampling.

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <algorithm>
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

// The frames of one play drawn once at the painter's scale and then copied: a resting or walking
// pet shows the same few frames over and over, and copying a drawn frame costs a fraction of
// unpacking and scaling its cell again. Used only where the copy comes out exactly as drawPet
// would draw: no turn, squash or fade, and a painter that only scales and moves. Otherwise, and
// when the play's frames would not fit the budget, it draws as drawPet does. Frames of earlier
// plays stay while there is room.
class DrawnFrames {
 public:
  static constexpr qsizetype BUDGET_BYTES = 512 * 1024;

  // `lookKey` changes whenever the sheet, manifest or outfits do; `keep` lists the frames worth
  // keeping drawn (the play's).
  void draw(QPainter& p, const Sheet& sheet, const DrawOptions& o,
            const engine::SpriteManifest* manifest, const engine::Equipped& equipped,
            const OutfitImages& outfits, qint64 lookKey, const std::vector<int>& keep);
  // How many frames are kept drawn, and whether this one is.
  size_t kept() const { return drawn_.size(); }
  bool keeps(int frame) const {
    return std::any_of(drawn_.begin(), drawn_.end(),
                       [frame](const Drawn& d) { return d.frame == frame; });
  }

 private:
  // What a drawn frame depends on besides its number: the painter's scale and the fraction of a
  // pixel the box lies off the pixel grid.
  struct Setting {
    qint64 lookKey = -1;
    qint64 sheetKey = 0;
    double unit = 0;
    bool flip = false;
    double m11 = 0, m22 = 0, fx = 0, fy = 0;
    bool operator==(const Setting&) const = default;
  };
  struct Drawn {
    int frame;
    QImage img;
    QPoint at;  // the picture's top-left from the box's whole-pixel origin, in device pixels
  };
  Setting setting_;
  std::vector<Drawn> drawn_;
};

}  // namespace kv::sprite
