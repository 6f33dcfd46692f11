#pragma once
// What every native module gets: the bridge to register its commands on, the one shared
// state, the four windows by label and the clock.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "common/bridge_names.h"
#include "common/loop.h"
#include "common/records.h"
#include "native/host/bridge.h"

namespace kv {

struct UpdatePackage {
  QString version;
  QByteArray bytes;
};

// The native layer's one shared state. Only the GUI thread touches it: the background work
// runs as timers on the event loop, so the fields are plain.
struct PetState {
  std::vector<HitRect> pet_hits;
  std::vector<HitRect> visitor_hits;
  TrayState tray;
  std::optional<UpdatePackage> pending_update;
  bool dragging = false;
  bool auto_update = true;
};

// Windows are looked up by label at every use; a missing one is nullptr.
class WindowRegistry {
 public:
  void put(const QString& label, QWidget* w) { windows_.insert(label, w); }
  QWidget* get(const QString& label) const { return windows_.value(label).data(); }

 private:
  QHash<QString, QPointer<QWidget>> windows_;
};

struct NativeContext {
  Bridge& bridge;
  PetState& state;
  WindowRegistry& windows;
  Loop& loop;
};

// open_window and close_window; the other areas register theirs from the host's parts.
void registerSecondaryCommands(NativeContext& ctx);

// The internal open operation of the bind and settings windows: empty on success, else the
// failure text. Also used by the tray, the second launch and the first-start bind opener.
QString openSecondaryWindow(NativeContext& ctx, const QString& label);

}  // namespace kv
