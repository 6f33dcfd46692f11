#include "native/tray/tray.h"

#include <QAction>
#include <QCoreApplication>
#include <QImageReader>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>

#include "common/bridge_names.h"

namespace kv {

namespace {

// Ids whose action is the pet window's: the tray only tells every window.
bool broadcastId(const QString& id) {
  static const QStringList ids = {"notices",     "update-card", "dnd-1h",
                                  "dnd-morning", "dnd-off",     "home-screen"};
  return ids.contains(id);
}

// Menu texts are plain: a single "&" would otherwise mark a mnemonic and vanish.
QString menuText(const QString& label) {
  QString out = label;
  return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

QImage trayHeadPicture() {
  // Named, without guessing: Qt would load every picture format plugin to ask each.
  QImageReader reader(QStringLiteral(":/static/tray-icon.png"), "png");
  reader.setAutoDetectImageFormat(false);
  return reader.read().convertToFormat(QImage::Format_ARGB32);
}

Tray::Tray(TrayDeps deps, QObject* parent)
    : QObject(parent),
      deps_(std::move(deps)),
      plain_(trayHeadPicture()),
      badged_(withUpdateBadge(plain_)) {}

Tray::~Tray() {
  delete icon_;  // it still points at the menu
  delete menu_;
}

void Tray::setup() {
  if (icon_) return;
  icon_ = new QSystemTrayIcon(this);
  icon_->setObjectName(QStringLiteral("main"));
  // A state sent before the icon existed is what it shows from the start.
  const TrayInfo info = last_.value_or(TrayInfo{});
  setMenu(trayMenuRows(info, quint64(std::max<qint64>(0, deps_.loop.wallMs()))));
  icon_->setIcon(QIcon(QPixmap::fromImage(last_ && !info.update.isEmpty() ? badged_ : plain_)));
  icon_->setToolTip(trayplatform::plainToolTip(last_ ? trayTooltip(info) : kTrayStartTooltip));
  trayplatform::watchLeftRelease(this, [this] { togglePet(); });
  // The menu belongs to the right button alone; other buttons and double clicks do nothing.
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) togglePet();
  });
  icon_->show();
}

QString Tray::update(const TrayInfo& info) {
  last_ = info;
  if (!icon_) return {};
  setMenu(trayMenuRows(info, quint64(std::max<qint64>(0, deps_.loop.wallMs()))));
  icon_->setToolTip(trayplatform::plainToolTip(trayTooltip(info)));
  icon_->setIcon(QIcon(QPixmap::fromImage(info.update.isEmpty() ? plain_ : badged_)));
  return {};
}

void Tray::setMenu(const std::vector<TrayRow>& rows) {
  // The same rows again leave the menu as it is; a menu the user has open is replaced only
  // once it closes, so it never vanishes under the mouse.
  if (menu_ && rows == rows_) {
    pendingRows_.reset();
    return;
  }
  if (menu_ && menu_->isVisible()) {
    pendingRows_ = rows;
    return;
  }
  pendingRows_.reset();
  rows_ = rows;
  auto* menu = new QMenu();
  menu->setObjectName(QStringLiteral("tray-menu"));
  for (const TrayRow& row : rows) {
    if (row.separator()) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(menuText(row.label));
    a->setObjectName(row.id);
    a->setEnabled(row.enabled);
    if (!row.accelerator.isEmpty()) {
      QString keys = row.accelerator;
      keys.replace(QStringLiteral("CmdOrCtrl"), QStringLiteral("Ctrl"));
      a->setShortcut(QKeySequence::fromString(keys, QKeySequence::PortableText));
      // Shown beside the label and live only while the menu is open, never system-wide.
      a->setShortcutContext(Qt::WidgetShortcut);
      a->setShortcutVisibleInContextMenu(true);
    }
    const QString id = row.id;
    connect(a, &QAction::triggered, this, [this, id] { activate(id); });
  }
  // After the click that closed it has been handled.
  connect(menu, &QMenu::aboutToHide, this, [this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!pendingRows_ || (menu_ && menu_->isVisible())) return;
          const std::vector<TrayRow> rows = std::move(*pendingRows_);
          pendingRows_.reset();
          setMenu(rows);
        },
        Qt::QueuedConnection);
  });
  QMenu* old = menu_;
  menu_ = menu;
  icon_->setContextMenu(menu);
  if (old) old->deleteLater();
}

void Tray::activate(const QString& id) {
  if (id == QLatin1String("bind") || id == QLatin1String("settings")) {
    if (deps_.openWindow) deps_.openWindow(id);
  } else if (id == QLatin1String("update")) {
    if (deps_.openWindow) deps_.openWindow(labels::kSettings);
    deps_.bridge.emitEvent(event::kCheckUpdate);
  } else if (id == QLatin1String("toggle-pet")) {
    togglePet();
  } else if (id == QLatin1String("quit")) {
    // Whether a waiting update installed or not, quitting ends the process; an installer
    // that took over needs us gone.
    if (deps_.installPendingUpdate) deps_.installPendingUpdate();
    if (deps_.exit) {
      deps_.exit(0);
    } else {
      QCoreApplication::exit(0);
    }
  } else if (broadcastId(id)) {
    deps_.bridge.emitEvent(event::kTray, id);
  }
}

void Tray::togglePet() {
  QWidget* pet = deps_.petWindow ? deps_.petWindow() : nullptr;
  if (!pet) return;
  pet->setVisible(!pet->isVisible());
}

}  // namespace kv
