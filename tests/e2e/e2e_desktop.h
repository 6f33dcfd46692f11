#pragma once
// What the end-to-end tests share: xdotool on the test X server, polling, and pictures of the
// screen. The screen is 1920 x 1080 without panels; the pet window is 260 x 300.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <functional>

namespace kv::e2e {

inline QString run(const QString& program, const QStringList& args, int ms = 5000) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(ms);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline QString xdo(const QStringList& args) { return run(QStringLiteral("xdotool"), args); }

// Polls `ok` every 50 ms, running the event loop meanwhile, until it holds or `ms` pass.
inline bool waitFor(const std::function<bool()>& ok, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (ok()) return true;
    QTest::qWait(50);
  }
  return ok();
}

// The first visible window with this exact title and, when given, this size; empty if none.
inline QString findWindow(const QString& title, QSize size = {}) {
  for (const QString& id : xdo({"search", "--onlyvisible", "--name", title}).split('\n')) {
    if (id.isEmpty()) continue;
    if (!size.isValid()) return id;
    const QString g = xdo({"getwindowgeometry", "--shell", id});
    if (g.contains(QStringLiteral("WIDTH=%1\n").arg(size.width())) &&
        g.contains(QStringLiteral("HEIGHT=%1").arg(size.height())))
      return id;
  }
  return {};
}

// The window's client area on screen; an empty rectangle when it is gone. (xdotool's
// geometry of a decorated window is off by its title bar.)
inline QRect windowRect(const QString& id) {
  int x = 0, y = 0, w = 0, h = 0;
  for (QString line : run(QStringLiteral("xwininfo"), {"-id", id}).split('\n')) {
    line = line.trimmed();
    const QString value = line.section(':', 1).trimmed();
    if (line.startsWith("Absolute upper-left X:")) x = value.toInt();
    if (line.startsWith("Absolute upper-left Y:")) y = value.toInt();
    if (line.startsWith("Width:")) w = value.toInt();
    if (line.startsWith("Height:")) h = value.toInt();
  }
  return {x, y, w, h};
}

inline QString underMouse() {
  return xdo({"getmouselocation", "--shell"}).section("WINDOW=", 1, 1).section('\n', 0, 0);
}

// What the screen shows in `r`, as the compositor put it together.
inline QImage screenShot(const QRect& r) {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

inline bool near(QRgb p, QColor c, int tol) {
  return std::abs(qRed(p) - c.red()) <= tol && std::abs(qGreen(p) - c.green()) <= tol &&
         std::abs(qBlue(p) - c.blue()) <= tol;
}

// Pixels of colour `c` (within `tol` per channel) in `area` of the picture.
inline int countColour(const QImage& img, QColor c, int tol = 12, QRect area = {}) {
  const QRect a = area.isValid() ? area.intersected(img.rect()) : img.rect();
  int n = 0;
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x) n += near(img.pixel(x, y), c, tol);
  return n;
}

// The bounding box of the pixels of colour `c` in `area`; empty when there are none.
inline QRect boxOf(const QImage& img, QColor c, int tol = 12, QRect area = {}) {
  const QRect a = area.isValid() ? area.intersected(img.rect()) : img.rect();
  QRect box;
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x)
      if (near(img.pixel(x, y), c, tol)) box = box.united(QRect(x, y, 1, 1));
  return box;
}

}  // namespace kv::e2e
