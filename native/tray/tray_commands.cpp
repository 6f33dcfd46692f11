/*
 * Binds the tray's three bridge commands to a Tray and an Autostart, and builds the tray's
 * dependencies from the host context. Each handler sends reply.ok when the callee returns an empty
 * error string and reply.fail with the text otherwise. The lambdas hold references, so both
 * objects must outlive the registrations.
 */
#include "native/tray/tray_commands.h"

namespace kv {

void registerTrayCommands(Bridge& bridge, Tray& tray, Autostart& autostart) {
  bridge.add(cmd::kTrayUpdate, {{"info", Arg::Object}},
             [&tray](const QJsonObject& args, const Reply& reply) {
               QString field;
               // On refusal trayInfoFrom names the first bad field, so the failure text points at,
               // for example, info.unread.
               const auto info = trayInfoFrom(args.value("info"), &field);
               if (!info)
                 return reply.fail(Bridge::badArgumentText(cmd::kTrayUpdate, "info." + field));
               const QString err = tray.update(*info);
               err.isEmpty() ? reply.ok() : reply.fail(err);
             });
  bridge.add(cmd::kAutostartGet, {}, [&autostart](const QJsonObject&, const Reply& reply) {
    const AutostartState s = autostart.read();
    s.error.isEmpty() ? reply.ok(s.enabled) : reply.fail(s.error);
  });
  bridge.add(cmd::kAutostartSet, {{"enabled", Arg::Bool}},
             [&autostart](const QJsonObject& args, const Reply& reply) {
               const QString err = autostart.write(args.value("enabled").toBool());
               err.isEmpty() ? reply.ok() : reply.fail(err);
             });
}

// The window lookup and opening go through ctx at call time, so ctx must outlive the returned
// deps; exit is left empty here.
TrayDeps trayDeps(NativeContext& ctx, std::function<bool()> installPendingUpdate) {
  return TrayDeps{
      .bridge = ctx.bridge,
      .loop = ctx.loop,
      .petWindow = [&ctx] { return ctx.windows.get(labels::kPet); },
      .openWindow = [&ctx](const QString& label) { return openSecondaryWindow(ctx, label); },
      .installPendingUpdate = std::move(installPendingUpdate),
      .exit = {},
  };
}

}  // namespace kv
