#pragma once
// A pet's sprite sheet: frames of 64 x 56 sprite pixels in one row, or a grid for the
// high-resolution sheet.

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

#include "ui/engine/outfit.h"
#include "ui/sprite/image_loader.h"

namespace kv::sprite {

inline constexpr int TEMPLATE_FRAMES = 24;

struct Sheet {
  // One byte a pixel when the art has few enough colours (see sheetFrom); the drawn cell is
  // then unpacked into `cell` as far as a drawing needs it, kept while the frame repeats.
  QImage img;
  int cols = 1;
  double cellW = 0, cellH = 0;  // image pixels
  int total = 0;
  mutable QImage cell;
  mutable int cellFrame = -1;
  mutable QRect cellDone;  // the part of `cell` unpacked for cellFrame
};

// Which image a look is drawn from and how its cells are laid out.
struct SheetPlan {
  QString url;
  int cols = 1, rows = 1, total = 0;
};
SheetPlan planSheet(const engine::SpriteLook* look, const QString& templateUrl, double dpr);
// The sheet of a decoded image laid out by the plan.
Sheet sheetFrom(const QImage& img, const SheetPlan& plan);

struct SheetResult {
  std::optional<Sheet> sheet;
  QString error;  // kLoadFailed when there is no sheet
};
// Without a look, the template sheet. `done` runs later, only while `ctx` lives.
void loadSheet(ImageLoader& images, const engine::SpriteLook* look, const QString& templateUrl,
               double dpr, QObject* ctx, std::function<void(const SheetResult&)> done);

}  // namespace kv::sprite
