// The QScreen side of the conversion, apart so that the pure part needs nothing of Qt GUI.
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include "ui/native/desktop_coords.h"

namespace kv {

DesktopPoint desktopPoint(QPointF qtGlobal) {
  std::vector<QtScreen> screens;
  if (qGuiApp) {
    for (const QScreen* s : QGuiApplication::screens())
      screens.push_back(QtScreen{QRectF(s->geometry()), s->devicePixelRatio(),
                                 QRectF(s->availableGeometry()), s->name()});
  }
  return desktopPoint(qtGlobal, screens);
}

}  // namespace kv
