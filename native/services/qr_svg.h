#pragma once
// The QR picture of a bind address as a compact SVG document.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

struct QrMatrix {
  int size = 0;            // modules per side
  std::vector<bool> dark;  // row-major
  bool at(int x, int y) const { return dark[size_t(y) * size_t(size) + size_t(x)]; }
};

// Level M, the smallest version that holds the text, the encoder's own mode segmentation
// (case kept as it is). nullopt when the text fits no version.
std::optional<QrMatrix> encodeQr(const QByteArray& text);

// No quiet zone; module size ceil(200 / (n + 8)), one path of "Mx yhuvuHxVy" subpaths.
QString qrSvgDocument(const QrMatrix& qr);

}  // namespace kv
