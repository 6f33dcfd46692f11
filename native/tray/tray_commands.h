#pragma once
// The tray's commands on the bridge: tray_update, autostart_get, autostart_set.

#include "native/host/context.h"
#include "native/tray/autostart.h"
#include "native/tray/tray.h"

namespace kv {

// `tray` and `autostart` outlive the bridge's commands.
void registerTrayCommands(Bridge& bridge, Tray& tray, Autostart& autostart);

// The tray's needs met from the host's context; the updater supplies installPendingUpdate.
TrayDeps trayDeps(NativeContext& ctx, std::function<bool()> installPendingUpdate);

}  // namespace kv
