#pragma once
// The interface layer's only way to the native layer: typed wrappers over the bridge.
// Every answer arrives later on the event loop; continuations must re-check their state.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "common/bridge_names.h"
#include "common/bridge_port.h"
#include "common/records.h"

namespace kv {

// A typed answer: when ok, the decoded value, or nullopt for a null answer of an "or null"
// command (and for an answer that does not decode).
template <class T>
using Result = Outcome<std::optional<T>>;

template <class T>
using Done = std::function<void(const Result<T>&)>;
using DoneVoid = std::function<void(const CallResult&)>;

class Native {
 public:
  explicit Native(BridgePort& bridge) : bridge_(bridge) {}
  BridgePort& bridge() { return bridge_; }

  // Services
  void installationId(Done<QString> done);
  void systemInfo(Done<SystemInfo> done);
  void tokenGet(Done<QString> done);  // value nullopt and ok: no token stored
  void tokenSet(const QString& token, DoneVoid done = {});
  void tokenClear(DoneVoid done = {});
  void qrSvg(const QString& text, Done<QString> done);
  void apiCall(const QString& method, const QString& path, const std::optional<QString>& body,
               Done<ApiReply> done);
  void debugLog(const QString& line);  // never fails the caller
  void openUrl(const QString& url, DoneVoid done = {});

  // Windows
  void petWorkArea(Done<WorkArea> done);
  void monitorAreaAt(double x, double y, Done<WorkArea> done);  // nullopt: no monitor there
  void petMove(double x, double y);                             // fire and forget: errors ignored
  void petFocus(DoneVoid done = {});
  void petUnfocus(DoneVoid done = {});
  void petPosition(Done<PointXY> done);
  void petDrag(bool active);
  void petHitRects(const std::vector<HitRect>& rects);
  void petCursor(Done<PointXY> done);
  void visitorShow(bool visible, DoneVoid done = {});
  void visitorMove(double x, double y, DoneVoid done = {});
  void visitorHitRects(const std::vector<HitRect>& rects);
  void openWindow(const QString& label, DoneVoid done = {});
  void closeWindow(const QString& label, DoneVoid done = {});

  // Desktop observation
  void foregroundBusy(Done<bool> done);
  void screenLocked(Done<bool> done);
  void userIdleSeconds(Done<double> done);
  void frontWindow(Done<WindowRecord> done);  // nullopt: none
  void windowList(Done<std::vector<WindowRecord>> done);

  // Tray, autostart, updates
  void autostartGet(Done<bool> done);
  void autostartSet(bool enabled, DoneVoid done = {});
  void trayUpdate(const TrayState& info);
  void updateCheck(Done<UpdateInfo> done);  // nullopt: the running version is the newest
  void updateInstall(Done<QString> done);
  void updateAutoSet(bool enabled);
  void updateApply(DoneVoid done = {});

  // Events
  void emitEvent(const QString& event, const QJsonValue& payload = QJsonValue()) {
    bridge_.emitEvent(event, payload);
  }
  void listen(const QString& event, QObject* context, EventFn fn) {
    bridge_.listen(event, context, std::move(fn));
  }

 private:
  template <class T>
  void typed(const QString& cmd, const QJsonObject& args, Done<T> done,
             std::function<std::optional<T>(const QJsonValue&)> decode);
  BridgePort& bridge_;
};

}  // namespace kv
