#pragma once
// The tray icon "main": its picture, tooltip and menu, rebuilt as a whole from the last pushed
// state, and what its menu items and a left click do. It owns no timer: it only answers
// tray_update and the user's clicks.

#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/bridge_port.h"
#include "common/loop.h"
#include "native/tray/tray_model.h"

class QWidget;

namespace kv {

struct TrayDeps {
  BridgePort& bridge;  // for the `tray` and `check-update` events
  Loop& loop;          // the wall clock at the moment a menu is built
  std::function<QWidget*()> petWindow;
  // The internal open operation of the bind and settings windows: empty, or a failure text.
  std::function<QString(const QString& label)> openWindow;
  // Takes a downloaded update that waits and installs it; false when none waits or installing
  // failed. Unset: there is never one.
  std::function<bool()> installPendingUpdate;
  // Ends the program; unset: QCoreApplication::exit.
  std::function<void(int code)> exit;
};

class Tray final : public QObject {
  Q_OBJECT
 public:
  explicit Tray(TrayDeps deps, QObject* parent = nullptr);
  ~Tray() override;

  // Creates the icon with the start-up menu, the plain picture and the start-up tooltip.
  void setup();
  // tray_update: keeps `info` as the last state, then replaces menu, tooltip and picture.
  // Empty on success, else the failure text; without an icon nothing else happens.
  QString update(const TrayInfo& info);
  // What a menu item does; an unknown id does nothing.
  void activate(const QString& id);
  // A left click on the icon, reported when the button is released.
  void togglePet();

  const std::optional<TrayInfo>& last() const { return last_; }
  QSystemTrayIcon* icon() const { return icon_; }
  QMenu* menu() const { return menu_; }
  QImage plainPicture() const { return plain_; }

 private:
  void setMenu(const std::vector<TrayRow>& rows);

  TrayDeps deps_;
  std::optional<TrayInfo> last_;
  QImage plain_;
  QImage badged_;
  QPointer<QSystemTrayIcon> icon_;
  // The icon does not own its menu; a replaced one goes once its own events are done, since
  // the update may arrive while it is open.
  QPointer<QMenu> menu_;
  std::vector<TrayRow> rows_;                        // what menu_ shows
  std::optional<std::vector<TrayRow>> pendingRows_;  // the latest, while menu_ is open
};

// The plain picture: the 44 x 44 pet head built into the program.
QImage trayHeadPicture();

// Platform parts (native/tray/<platform>/).
namespace trayplatform {
// Where the system reports a left press on the icon as its click, swallows the press and
// calls onRelease at the left button's release instead, for as long as `context` lives.
// Elsewhere the icon's Trigger already comes on release and this does nothing.
void watchLeftRelease(QObject* context, std::function<void()> onRelease);
// The tooltip in the form the system shows as plain text.
QString plainToolTip(const QString& text);
}  // namespace trayplatform

}  // namespace kv
