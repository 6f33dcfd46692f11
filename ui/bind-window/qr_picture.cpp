#include "ui/bind-window/qr_picture.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace {

bool wordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The value of attribute `name` of the first element `element`, or empty. Read by hand: a
// regular expression engine would be loaded and compiled for these two look-ups alone.
QString attribute(const QString& svg, const QString& element, const QString& name) {
  const QString open = QStringLiteral("<") + element;
  qsizetype at = -1;
  for (qsizetype from = 0; (at = svg.indexOf(open, from)) >= 0; from = at + 1) {
    const qsizetype after = at + open.size();
    if (after >= svg.size() || !wordChar(svg.at(after))) break;
  }
  if (at < 0) return {};
  const qsizetype close = svg.indexOf(u'>', at);
  if (close < 0) return {};
  const QStringView tag = QStringView(svg).mid(at, close - at + 1);
  const QString key = name + QStringLiteral("=\"");
  for (qsizetype k = tag.indexOf(key); k >= 0; k = tag.indexOf(key, k + 1)) {
    if (k == 0 || !tag.at(k - 1).isSpace()) continue;
    const qsizetype start = k + key.size();
    const qsizetype end = tag.indexOf(u'"', start);
    if (end >= 0) return tag.mid(start, end - start).toString();
  }
  return {};
}

// Limits that keep a hostile document from asking for a huge picture.
constexpr int kMaxSide = 100000;
constexpr int kMaxRects = 177 * 177;

// Reads path data made of absolute M/H/V and relative h/v moves, where every subpath must
// close into an axis-aligned rectangle. Returns false on anything else.
bool readRects(const QString& d, std::vector<QRect>& out) {
  int i = 0;
  const int n = int(d.size());
  auto skipSpace = [&] {
    while (i < n && (d[i].isSpace() || d[i] == u',')) ++i;
  };
  auto number = [&](int& v) {
    skipSpace();
    const int start = i;
    if (i < n && (d[i] == u'-' || d[i] == u'+')) ++i;
    while (i < n && d[i].isDigit()) ++i;
    bool ok = false;
    const qlonglong x = d.mid(start, i - start).toLongLong(&ok);
    if (!ok || x < -kMaxSide || x > kMaxSide) return false;
    v = int(x);
    return true;
  };
  std::vector<QPoint> pts;
  auto close = [&] {
    if (pts.empty()) return true;
    if (pts.size() != 5 || pts.front() != pts.back()) return false;
    int x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
    for (size_t k = 1; k < pts.size(); ++k) {
      // Each edge moves along one axis only.
      if (pts[k].x() != pts[k - 1].x() && pts[k].y() != pts[k - 1].y()) return false;
      x0 = std::min(x0, pts[k].x()), x1 = std::max(x1, pts[k].x());
      y0 = std::min(y0, pts[k].y()), y1 = std::max(y1, pts[k].y());
    }
    if (x1 == x0 || y1 == y0 || out.size() >= size_t(kMaxRects)) return false;
    out.emplace_back(x0, y0, x1 - x0, y1 - y0);
    pts.clear();
    return true;
  };
  while (true) {
    skipSpace();
    if (i >= n) break;
    const QChar c = d[i++];
    int v = 0, w = 0;
    if (c == u'M') {
      if (!close() || !number(v) || !number(w)) return false;
      pts.emplace_back(v, w);
      continue;
    }
    if (pts.empty()) return false;
    if (c == u'Z' || c == u'z') {
      pts.push_back(pts.front());
      if (!close()) return false;
      continue;
    }
    if (!number(v)) return false;
    QPoint p = pts.back();
    if (c == u'h')
      p.rx() += v;
    else if (c == u'H')
      p.setX(v);
    else if (c == u'v')
      p.ry() += v;
    else if (c == u'V')
      p.setY(v);
    else
      return false;
    pts.push_back(p);
  }
  return close();
}

}  // namespace

std::optional<QrPicture> readQrSvg(const QString& svg) {
  if (!svg.contains(QStringLiteral("<svg"))) return std::nullopt;
  bool okW = false, okH = false;
  const int w = attribute(svg, QStringLiteral("svg"), QStringLiteral("width")).toInt(&okW);
  const int h = attribute(svg, QStringLiteral("svg"), QStringLiteral("height")).toInt(&okH);
  if (!okW || !okH || w != h || w <= 0 || w > kMaxSide) return std::nullopt;
  const QString viewBox = attribute(svg, QStringLiteral("svg"), QStringLiteral("viewBox"));
  if (!viewBox.isEmpty() && viewBox.simplified() != QStringLiteral("0 0 %1 %2").arg(w).arg(h))
    return std::nullopt;

  QrPicture pic;
  pic.side = w;
  if (!readRects(attribute(svg, QStringLiteral("path"), QStringLiteral("d")), pic.dark) ||
      pic.dark.empty())
    return std::nullopt;
  // Every rectangle is one module: a square of one size on the module grid, inside the picture.
  pic.module = pic.dark.front().width();
  for (const QRect& r : pic.dark) {
    if (r.width() != pic.module || r.height() != pic.module || r.x() % pic.module != 0 ||
        r.y() % pic.module != 0 || r.x() < 0 || r.y() < 0 || r.right() >= w || r.bottom() >= w)
      return std::nullopt;
  }
  if (w % pic.module != 0) return std::nullopt;
  return pic;
}

QImage renderQr(const QrPicture& pic, int logicalSide, qreal dpr) {
  if (!(dpr > 0) || logicalSide <= 0) dpr = 1;
  const int device = std::max(1, int(std::floor(logicalSide * dpr + 1e-6)));
  QImage img(device, device, QImage::Format_RGB32);
  img.fill(Qt::white);
  const int n = pic.modules();
  if (n > 0) {
    // Whole device pixels per module keep every edge sharp; the remainder becomes margin.
    const int px = std::max(1, device / n);
    const int offset = std::max(0, (device - px * n) / 2);
    QPainter p(&img);
    for (const QRect& r : pic.dark)
      p.fillRect(offset + (r.x() / pic.module) * px, offset + (r.y() / pic.module) * px, px, px,
                 Qt::black);
  }
  img.setDevicePixelRatio(dpr);
  return img;
}

}  // namespace kv
