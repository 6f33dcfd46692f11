#include "native/windows/qt_window_shell.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "native/windows/desktop_hints.h"

namespace kv {

namespace {

PhysRect physRect(const QRect& qt, const QScreen* s) {
  return qtRectToPhysical(qt, s->geometry().topLeft(), s->devicePixelRatio());
}

// The window system's own pixels where the platform gives them; Qt's logical sizes are
// rounded, and converted back they lose the fractions of a scaled work area.
desktop::ScreenPixels pixelsOf(const QScreen* s) {
  if (const auto px = desktop::screenPixels(s)) return *px;
  return {physRect(s->geometry(), s), physRect(s->availableGeometry(), s)};
}

QRectF nativeBounds(const QScreen* s) {
  const PhysRect b = pixelsOf(s).bounds;
  return QRectF(b.x, b.y, b.w, b.h);
}

const QScreen* screenOf(const QWidget* w) {
  if (const QScreen* s = w->screen()) return s;
  return QGuiApplication::primaryScreen();
}

double dprOf(const QWidget* w) {
  if (const QWindow* h = w->windowHandle()) return h->devicePixelRatio();
  if (const QScreen* s = screenOf(w)) return s->devicePixelRatio();
  return 1;
}

// Far beyond any desktop, yet safe to round into an int.
double clampCoordinate(double v) { return std::clamp(v, -1.0e6, 1.0e6); }

}  // namespace

QWidget* QtWindowShell::window(Which w) const {
  return windows_.get(w == Which::Pet ? labels::kPet : labels::kVisitor);
}

bool QtWindowShell::exists(Which w) const { return window(w) != nullptr; }

std::optional<bool> QtWindowShell::visible(Which w) const {
  const QWidget* win = window(w);
  if (!win) return std::nullopt;
  return win->isVisible();
}

std::optional<PhysPoint> QtWindowShell::outerPosition(Which w) const {
  const QWidget* win = window(w);
  if (!win) return std::nullopt;
  const QScreen* s = screenOf(win);
  if (!s) return std::nullopt;
  return qtToPhysical(win->frameGeometry().topLeft(), s->geometry().topLeft(),
                      s->devicePixelRatio());
}

std::optional<PhysSize> QtWindowShell::innerSize(Which w) const {
  const QWidget* win = window(w);
  if (!win) return std::nullopt;
  const double dpr = dprOf(win);
  return PhysSize{win->width() * dpr, win->height() * dpr};
}

std::optional<double> QtWindowShell::scaleFactor(Which w) const {
  const QWidget* win = window(w);
  if (!win) return std::nullopt;
  return dprOf(win);
}

QString QtWindowShell::moveTo(Which w, PhysPoint topLeft) {
  QWidget* win = window(w);
  if (!win) return QStringLiteral("窗口不存在");
  const PhysPoint target{clampCoordinate(topLeft.x), clampCoordinate(topLeft.y)};
  // A window carried across monitors stacked one above the other crosses by its centre
  // and by the pointer at different moments; Qt can then take the size it had in the other
  // monitor's pixels for its own. A fixed-size window gets its size back.
  if (win->minimumSize() == win->maximumSize() && win->size() != win->minimumSize())
    win->resize(win->minimumSize());
  if (desktop::placeWindow(win, int(std::lround(target.x)), int(std::lround(target.y)))) return {};
  desktop::beforeQtChanges(win);
  // Qt converts a new place with the screen its centre falls on, in Qt's coordinates: find the
  // screen whose conversion puts the centre on itself.
  auto qtPlace = [&](const QScreen* s) {
    return physicalToQt(target, s->geometry().topLeft(), s->devicePixelRatio());
  };
  const QScreen* dest = nullptr;
  for (const QScreen* s : QGuiApplication::screens()) {
    if (s->geometry().contains(QRectF(qtPlace(s), QSizeF(win->size())).center().toPoint())) {
      dest = s;
      break;
    }
  }
  for (const QScreen* s : QGuiApplication::screens()) {
    if (!dest && nativeBounds(s).contains(target.x, target.y)) dest = s;
  }
  if (!dest) dest = screenOf(win);
  QPointF qt(target.x, target.y);
  if (dest) qt = qtPlace(dest);
  win->move(qRound(qt.x()), qRound(qt.y()));
  return {};
}

QString QtWindowShell::show(Which w) {
  QWidget* win = window(w);
  if (!win) return QStringLiteral("窗口不存在");
  win->show();
  return {};
}

QString QtWindowShell::hide(Which w) {
  QWidget* win = window(w);
  if (!win) return QStringLiteral("窗口不存在");
  desktop::beforeQtChanges(win);
  win->hide();
  return {};
}

QString QtWindowShell::focus(Which w) {
  QWidget* win = window(w);
  if (!win) return QStringLiteral("窗口不存在");
  QWindow* h = win->windowHandle();
  std::optional<Lent>& lent = lent_[w == Which::Pet ? 0 : 1];
  // Asked again while it has the keyboard: the program to give it back to stays the first.
  const quintptr holder = desktop::focusHolder();
  if (!lent || holder != quintptr(win->winId()))
    lent = Lent{holder, h && h->flags().testFlag(Qt::WindowDoesNotAcceptFocus)};
  if (h) h->setFlag(Qt::WindowDoesNotAcceptFocus, false);
  win->activateWindow();
  return {};
}

QString QtWindowShell::unfocus(Which w) {
  QWidget* win = window(w);
  if (!win) return QStringLiteral("窗口不存在");
  std::optional<Lent>& lent = lent_[w == Which::Pet ? 0 : 1];
  if (!lent) return {};
  const Lent was = *std::exchange(lent, std::nullopt);
  desktop::returnFocus(win, was.before);
  if (QWindow* h = win->windowHandle(); h && was.refused)
    h->setFlag(Qt::WindowDoesNotAcceptFocus, true);
  return {};
}

bool QtWindowShell::setIgnoreMouse(Which w, bool ignore) {
  QWidget* win = window(w);
  if (!win) return false;
  if (applyShape(w, win, ignore ? std::optional(std::vector<PixelRect>{}) : std::nullopt))
    return true;
  // Switching on the native window keeps it mapped; the widget-level flag would remap it.
  win->winId();
  QWindow* h = win->windowHandle();
  if (!h) return false;
  h->setFlag(Qt::WindowTransparentForInput, ignore);
  return h->flags().testFlag(Qt::WindowTransparentForInput) == ignore;
}

bool QtWindowShell::shapeMouse(Which w, const std::vector<HitRect>& rects) {
  QWidget* win = window(w);
  const std::optional<double> scale = scaleFactor(w);
  if (!win || !scale) return false;
  const std::optional<std::vector<PixelRect>> pixels = hitPixels(rects, *scale);
  return pixels && applyShape(w, win, pixels);
}

bool QtWindowShell::applyShape(Which w, QWidget* win,
                               const std::optional<std::vector<PixelRect>>& pixels) {
  std::optional<Shape>& last = shapes_[w == Which::Pet ? 0 : 1];
  const WId id = win->winId();
  // A new native window starts without a region of ours.
  if (last && last->id == id && last->pixels == pixels) return true;
  if (!desktop::shapeInput(win, pixels)) return false;
  last = Shape{id, pixels};
  return true;
}

bool QtWindowShell::keepOnTop(Which w) {
  QWidget* win = window(w);
  return win && desktop::keepAbove(win);
}

bool QtWindowShell::showOnAllDesktops(Which w) {
  QWidget* win = window(w);
  return win && desktop::showOnAllDesktops(win);
}

bool QtWindowShell::fullscreenInFront() const { return desktop::fullscreenInFront(); }

Monitor QtWindowShell::monitorFrom(const QScreen* s) {
  const desktop::ScreenPixels px = pixelsOf(s);
  return Monitor{s->name(), px.bounds, px.work, s->devicePixelRatio()};
}

std::optional<Monitor> QtWindowShell::monitorOf(Which w) const {
  const QWidget* win = window(w);
  if (!win) return std::nullopt;
  const QScreen* s = win->screen();
  // A window whose screen was taken away is handed to the primary one wherever it stands, and
  // one no window manager places hears of no better (X11): the screen under its centre shows it.
  const QPoint centre = win->geometry().center();
  if (s && !s->geometry().contains(centre)) {
    for (const QScreen* other : QGuiApplication::screens())
      if (other->geometry().contains(centre)) s = other;
  }
  if (s) return monitorFrom(s);
  return std::nullopt;
}

std::optional<Monitor> QtWindowShell::primaryMonitor() const {
  if (const QScreen* s = QGuiApplication::primaryScreen()) return monitorFrom(s);
  return std::nullopt;
}

std::optional<std::vector<Monitor>> QtWindowShell::monitors() const {
  std::vector<Monitor> out;
  for (const QScreen* s : QGuiApplication::screens()) out.push_back(monitorFrom(s));
  return out;
}

}  // namespace kv
