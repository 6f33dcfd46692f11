// The bind and settings windows: created once, then only shown and hidden, so their
// controllers keep their state; every open tells the window's controller with an event.

#include "native/host/context.h"

namespace kv {

namespace {
bool managed(const QString& label) { return label == labels::kBind || label == labels::kSettings; }
const QString kUnknown = QStringLiteral("未知窗口");
}  // namespace

QString openSecondaryWindow(NativeContext& ctx, const QString& label) {
  if (!managed(label)) return kUnknown;
  QWidget* w = ctx.windows.get(label);
  if (!w) return QStringLiteral("窗口不存在");
  if (w->isMinimized()) w->showNormal();
  w->show();
  w->raise();
  w->activateWindow();
  ctx.bridge.emitEvent(label == labels::kBind ? event::kBindWindowShown
                                              : event::kSettingsWindowShown);
  return {};
}

void registerSecondaryCommands(NativeContext& ctx) {
  ctx.bridge.add(cmd::kOpenWindow, {{"label", Arg::Text}},
                 [&ctx](const QJsonObject& a, const Reply& r) {
                   const QString err = openSecondaryWindow(ctx, a.value("label").toString());
                   err.isEmpty() ? r.ok() : r.fail(err);
                 });
  ctx.bridge.add(cmd::kCloseWindow, {{"label", Arg::Text}},
                 [&ctx](const QJsonObject& a, const Reply& r) {
                   const QString label = a.value("label").toString();
                   if (!managed(label)) return r.fail(kUnknown);
                   if (QWidget* w = ctx.windows.get(label)) w->hide();
                   r.ok();
                 });
}

}  // namespace kv
