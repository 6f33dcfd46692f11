// The five read-only desktop questions on the bridge.
#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>

#include "native/host/context.h"
#include "native/observe/desktop_observer.h"
#include "native/windows/desktop_hints.h"

namespace kv {

namespace {

// Copies each field into the bridge's record type; the id is cast from uint64 to qint64 for JSON.
QJsonObject recordJson(const observe::WindowInfo& w) {
  WindowRecord r;
  r.id = qint64(w.id);
  r.x = w.x;
  r.y = w.y;
  r.width = w.width;
  r.height = w.height;
  r.video = w.video;
  r.fullscreen = w.fullscreen;
  return toJson(r);
}

}  // namespace

std::vector<observe::Monitor> currentMonitors() {
  std::vector<observe::Monitor> out;
  // Without a GUI application there are no screens to ask, so the list is empty.
  if (!qGuiApp) return out;
  for (QScreen* s : QGuiApplication::screens()) {
    // A non-positive ratio is replaced by 1 so the scaled sizes are not zeroed.
    const double dpr = s->devicePixelRatio() > 0 ? s->devicePixelRatio() : 1.0;
    if (const auto px = desktop::screenPixels(s)) {
      out.push_back({px->bounds.x, px->bounds.y, px->bounds.w, px->bounds.h, dpr});
      continue;
    }
    // Qt keeps a screen's top-left in device pixels and scales only its (rounded) size.
    const QRect g = s->geometry();
    // Example: geometry at (1920, 0) sized 1440 by 900 with ratio 2 gives x 1920 and width 2880.
    out.push_back({double(g.x()), double(g.y()), g.width() * dpr, g.height() * dpr, dpr});
  }
  return out;
}

void registerObserveCommands(NativeContext& ctx, DesktopObserver& observer) {
  Bridge& b = ctx.bridge;
  // Each handler captures the observer by reference and asks it anew on every request; a missing
  // front window answers JSON null.
  b.add(cmd::kFrontWindow, {}, [&observer](const QJsonObject&, const Reply& reply) {
    const auto w = observer.frontWindow();
    reply.ok(w ? QJsonValue(recordJson(*w)) : QJsonValue());
  });
  b.add(cmd::kWindowList, {}, [&observer](const QJsonObject&, const Reply& reply) {
    QJsonArray list;
    // Records keep the observer's order.
    for (const auto& w : observer.windowList()) list.append(recordJson(w));
    reply.ok(list);
  });
  b.add(cmd::kForegroundBusy, {}, [&observer](const QJsonObject&, const Reply& reply) {
    reply.ok(observer.foregroundBusy());
  });
  b.add(cmd::kScreenLocked, {},
        [&observer](const QJsonObject&, const Reply& reply) { reply.ok(observer.screenLocked()); });
  b.add(cmd::kUserIdleSeconds, {}, [&observer](const QJsonObject&, const Reply& reply) {
    reply.ok(observer.userIdleSeconds());
  });
}

}  // namespace kv
