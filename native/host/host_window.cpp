/*
 * Defines the four host windows and builds each from its definition: transparent ones become
 * frameless, translucent, always-on-top tool windows that never take focus, the others ordinary
 * windows centred on the primary screen's available area. Close requests are refused for
 * transparent windows and turned into a hide for windows marked hide-on-close.
 */
#include "native/host/host_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "native/host/context.h"
#include "native/windows/desktop_hints.h"

namespace kv {

const std::vector<WindowDef>& windowDefs() {
  static const std::vector<WindowDef> defs = {
      {labels::kPet, QStringLiteral("Kivomi 桌面宠物"), 260, 300, true, false},
      {labels::kVisitor, QStringLiteral("来访的宠物"), 300, 300, true, false},
      {labels::kBind, QStringLiteral("绑定桌面宠物"), 360, 470, false, false},
      {labels::kSettings, QStringLiteral("桌面宠物设置"), 640, 520, false, true},
  };
  return defs;
}

const WindowDef& windowDef(const QString& label) {
  for (const WindowDef& d : windowDefs())
    if (d.label == label) return d;
  // An unknown label falls back to the first definition, the pet's.
  return windowDefs().front();
}

HostWindow::HostWindow(const WindowDef& def) : label_(def.label) {
  setObjectName(def.label);
  setWindowTitle(def.title);
  if (def.transparent) {
    // Qt::Tool keeps it out of the taskbar; the window never takes focus when shown.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                   Qt::NoDropShadowWindowHint | desktop::transparentWindowFlags());
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
  } else {
    setWindowFlags(Qt::Window);
  }
  if (def.resizable) {
    resize(def.width, def.height);
  } else {
    setFixedSize(def.width, def.height);
  }
  if (!def.transparent) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect avail = screen->availableGeometry();
      // Example: a 360×470 window on an available area centred at (960, 520) gets its top-left at
      // (780, 285).
      move(avail.center() - QPoint(def.width / 2, def.height / 2));
    }
  }
}

void HostWindow::closeEvent(QCloseEvent* e) {
  // The pet and its visitors live as long as the process: a stray Alt+F4 must not lose them.
  if (testAttribute(Qt::WA_TranslucentBackground)) {
    e->ignore();
    return;
  }
  if (hideOnClose_) {
    e->ignore();
    hide();
    return;
  }
  QWidget::closeEvent(e);
}

}  // namespace kv
