#include "ui/native/gateway.h"

#include <QJsonArray>

namespace kv {

template <class T>
void Native::typed(const QString& cmd, const QJsonObject& args, Done<T> done,
                   std::function<std::optional<T>(const QJsonValue&)> decode) {
  bridge_.call(cmd, args,
               [done = std::move(done), decode = std::move(decode)](const CallResult& r) {
                 if (!done) return;
                 done(r.ok ? Result<T>{.ok = true, .value = decode(r.value)}
                           : Result<T>{.ok = false, .error = r.error});
               });
}

namespace {
std::optional<QString> asText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  return std::nullopt;
}
std::optional<bool> asBool(const QJsonValue& v) { return v.toBool(); }
template <class T, class F>
std::function<std::optional<T>(const QJsonValue&)> objectOrNull(F from) {
  return [from](const QJsonValue& v) -> std::optional<T> {
    if (!v.isObject()) return std::nullopt;
    return from(v.toObject());
  };
}
}  // namespace

void Native::installationId(Done<QString> done) {
  typed<QString>("installation_id", {}, std::move(done), asText);
}
void Native::systemInfo(Done<SystemInfo> done) {
  typed<SystemInfo>("system_info", {}, std::move(done), objectOrNull<SystemInfo>(systemInfoFrom));
}
void Native::tokenGet(Done<QString> done) {
  typed<QString>("token_get", {}, std::move(done), asText);
}
void Native::tokenSet(const QString& token, DoneVoid done) {
  bridge_.call("token_set", {{"token", token}}, std::move(done));
}
void Native::tokenClear(DoneVoid done) { bridge_.call("token_clear", {}, std::move(done)); }
void Native::qrSvg(const QString& text, Done<QString> done) {
  typed<QString>("qr_svg", {{"text", text}}, std::move(done), asText);
}
void Native::apiCall(const QString& method, const QString& path, const std::optional<QString>& body,
                     Done<ApiReply> done) {
  QJsonObject args{
      {"method", method}, {"path", path}, {"body", body ? QJsonValue(*body) : QJsonValue()}};
  typed<ApiReply>("api_call", args, std::move(done), objectOrNull<ApiReply>(apiReplyFrom));
}
void Native::debugLog(const QString& line) { bridge_.call("debug_log", {{"line", line}}); }
void Native::openUrl(const QString& url, DoneVoid done) {
  bridge_.call("open_url", {{"url", url}}, std::move(done));
}

void Native::petWorkArea(Done<WorkArea> done) {
  typed<WorkArea>("pet_work_area", {}, std::move(done), objectOrNull<WorkArea>(workAreaFrom));
}
void Native::monitorAreaAt(double x, double y, Done<WorkArea> done) {
  typed<WorkArea>("monitor_area_at", {{"x", x}, {"y", y}}, std::move(done),
                  objectOrNull<WorkArea>(workAreaFrom));
}
void Native::petMove(double x, double y) { bridge_.call("pet_move", {{"x", x}, {"y", y}}); }
void Native::petFocus(DoneVoid done) { bridge_.call("pet_focus", {}, std::move(done)); }
void Native::petPosition(Done<PointXY> done) {
  typed<PointXY>("pet_position", {}, std::move(done), objectOrNull<PointXY>(pointFrom));
}
void Native::petDrag(bool active) { bridge_.call("pet_drag", {{"active", active}}); }
void Native::petHitRects(const std::vector<HitRect>& rects) {
  bridge_.call("pet_hit_rects", {{"rects", toJson(rects)}});
}
void Native::petCursor(Done<PointXY> done) {
  typed<PointXY>("pet_cursor", {}, std::move(done), objectOrNull<PointXY>(pointFrom));
}
void Native::visitorShow(bool visible, DoneVoid done) {
  bridge_.call("visitor_show", {{"visible", visible}}, std::move(done));
}
void Native::visitorMove(double x, double y, DoneVoid done) {
  bridge_.call("visitor_move", {{"x", x}, {"y", y}}, std::move(done));
}
void Native::visitorHitRects(const std::vector<HitRect>& rects) {
  bridge_.call("visitor_hit_rects", {{"rects", toJson(rects)}});
}
void Native::openWindow(const QString& label, DoneVoid done) {
  bridge_.call("open_window", {{"label", label}}, std::move(done));
}
void Native::closeWindow(const QString& label, DoneVoid done) {
  bridge_.call("close_window", {{"label", label}}, std::move(done));
}

void Native::foregroundBusy(Done<bool> done) {
  typed<bool>("foreground_busy", {}, std::move(done), asBool);
}
void Native::screenLocked(Done<bool> done) {
  typed<bool>("screen_locked", {}, std::move(done), asBool);
}
void Native::userIdleSeconds(Done<double> done) {
  typed<double>("user_idle_seconds", {}, std::move(done),
                [](const QJsonValue& v) { return std::optional<double>(v.toDouble()); });
}
void Native::frontWindow(Done<WindowRecord> done) {
  typed<WindowRecord>("front_window", {}, std::move(done),
                      objectOrNull<WindowRecord>(windowRecordFrom));
}
void Native::windowList(Done<std::vector<WindowRecord>> done) {
  typed<std::vector<WindowRecord>>("window_list", {}, std::move(done), [](const QJsonValue& v) {
    std::vector<WindowRecord> out;
    for (const QJsonValue& e : v.toArray())
      if (e.isObject()) out.push_back(windowRecordFrom(e.toObject()));
    return std::optional(out);
  });
}

void Native::autostartGet(Done<bool> done) {
  typed<bool>("autostart_get", {}, std::move(done), asBool);
}
void Native::autostartSet(bool enabled, DoneVoid done) {
  bridge_.call("autostart_set", {{"enabled", enabled}}, std::move(done));
}
void Native::trayUpdate(const TrayState& info) {
  bridge_.call("tray_update", {{"info", toJson(info)}});
}
void Native::updateCheck(Done<UpdateInfo> done) {
  typed<UpdateInfo>("update_check", {}, std::move(done), objectOrNull<UpdateInfo>(updateInfoFrom));
}
void Native::updateInstall(Done<QString> done) {
  typed<QString>("update_install", {}, std::move(done), asText);
}
void Native::updateAutoSet(bool enabled) {
  bridge_.call("update_auto_set", {{"enabled", enabled}});
}
void Native::updateApply(DoneVoid done) { bridge_.call("update_apply", {}, std::move(done)); }

}  // namespace kv
