#pragma once
// The QR picture of the bind window, read from the small SVG that `qr_svg` writes: a white
// square and one black path of axis-aligned rectangles. No SVG library: the Windows build has
// none, and the document's form is our own.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

struct QrPicture {
  int side = 0;             // the document's width and height in its own units
  int module = 0;           // the size of one module in those units
  std::vector<QRect> dark;  // dark rectangles in document units
  int modules() const { return module > 0 ? side / module : 0; }
};

// nullopt for anything that is not such a document (bad numbers, curves, no squares...).
std::optional<QrPicture> readQrSvg(const QString& svg);

// The picture drawn for a box of `logicalSide` pixels at device pixel ratio `dpr`: each module
// a whole number of device pixels, centred, white around. The image carries the ratio, so it
// is painted 1:1 onto the device and never scaled.
QImage renderQr(const QrPicture& pic, int logicalSide, qreal dpr);

}  // namespace kv
