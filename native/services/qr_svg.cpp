/*
 * Turns text into a QR module grid with libqrencode and draws that grid as a standalone SVG
 * document. encodeQr copies the encoder's output into the row-major bool vector of a QrMatrix, and
 * a unique_ptr frees the encoder's buffer on return. qrSvgDocument reads the grid through
 * QrMatrix::at and draws each dark module as a square in a single black path over a white square
 * of the same side.
 */
#include "native/services/qr_svg.h"

#include <qrencode.h>

#include <memory>

namespace kv {

std::optional<QrMatrix> encodeQr(const QByteArray& text) {
  QRcode* code = nullptr;
  if (text.contains('\0')) {
    // The string entry point stops at the first zero byte; the data one keeps every byte
    // (in byte mode only).
    code = QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                             0, QR_ECLEVEL_M);
  } else {
    // casesensitive = 1: otherwise the encoder upper-cases the text to fit alphanumeric mode.
    code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  }
  if (!code) return std::nullopt;
  std::unique_ptr<QRcode, decltype(&QRcode_free)> owner(code, &QRcode_free);
  QrMatrix m;
  m.size = code->width;
  m.dark.resize(size_t(m.size) * size_t(m.size));
  // Each byte of the encoder's data carries flags in its higher bits; only the lowest bit says
  // whether the module is dark.
  for (size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = (code->data[i] & 1) != 0;
  return m;
}

QString qrSvgDocument(const QrMatrix& qr) {
  const int n = qr.size;
  // Integer ceiling of 200 / (n + 8), at least 1: for n = 25 it is (200 + 33 - 1) / 33 = 7, so the
  // picture is 175 units a side.
  const int u = std::max(1, (200 + (n + 8) - 1) / (n + 8));
  const QString side = QString::number(n * u);
  QString d;
  d.reserve(n * n * 12);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (!qr.at(x, y)) continue;
      const QString px = QString::number(x * u), py = QString::number(y * u);
      const QString us = QString::number(u);
      // Each dark module becomes a u by u square: move to its corner, go right, down, back to x
      // and up to y. For x = 2, y = 3, u = 7 this adds "M14 21h7v7H14V21".
      d += u'M' + px + u' ' + py + u'h' + us + u'v' + us + u'H' + px + u'V' + py;
    }
  }
  return QStringLiteral(
             "<?xml version=\"1.0\" standalone=\"yes\"?>"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"") +
         side + QStringLiteral("\" height=\"") + side + QStringLiteral("\" viewBox=\"0 0 ") + side +
         u' ' + side +
         QStringLiteral("\" shape-rendering=\"crispEdges\"><rect x=\"0\" y=\"0\" width=\"") + side +
         QStringLiteral("\" height=\"") + side +
         QStringLiteral("\" fill=\"#fff\"/><path fill=\"#000\" d=\"") + d +
         QStringLiteral("\"/></svg>");
}

}  // namespace kv
