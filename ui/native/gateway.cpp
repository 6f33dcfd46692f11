/*
 * Each native command becomes one typed method here. The command name and a JSON argument object
 * go to the bridge. Commands with an answer go through `typed`, where a per-command decoder turns
 * the raw JSON value into a `Result<T>`. Methods without a callback still send the command, but
 * nothing sees its answer or its error. The decoders decide how null or mistyped answers read: as
 * nullopt, as false, as 0 or as an empty list.
 */
#include "ui/native/gateway.h"

#include <QJsonArray>

namespace kv {

// The bridge's continuation owns `done` and `decode`. An empty `done` is checked only when the
// answer arrives, so the command is still sent. When the answer is ok, `value` is whatever
// `decode` gives, which is nullopt for a value it cannot read. When it is not ok, only `error` is
// filled and `value` stays empty.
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
// Only a JSON string decodes. A null, a number or any other type gives nullopt, which is how
// `tokenGet` reports that no token is stored.
std::optional<QString> asText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  return std::nullopt;
}
// `QJsonValue::toBool` is false for everything except a JSON true. A null or mistyped answer
// therefore reads as false, never as nullopt.
std::optional<bool> asBool(const QJsonValue& v) { return v.toBool(); }
// Wraps a record builder so that any non-object answer, null included, gives nullopt instead of a
// record built from nothing. The builder is copied into the returned function.
template <class T, class F>
std::function<std::optional<T>(const QJsonValue&)> objectOrNull(F from) {
  return [from](const QJsonValue& v) -> std::optional<T> {
    if (!v.isObject()) return std::nullopt;
    return from(v.toObject());
  };
}
}  // namespace

void Native::installationId(Done<QString> done) {
  typed<QString>(cmd::kInstallationId, {}, std::move(done), asText);
}
void Native::systemInfo(Done<SystemInfo> done) {
  typed<SystemInfo>(cmd::kSystemInfo, {}, std::move(done),
                    objectOrNull<SystemInfo>(systemInfoFrom));
}
void Native::tokenGet(Done<QString> done) {
  typed<QString>(cmd::kTokenGet, {}, std::move(done), asText);
}
void Native::tokenSet(const QString& token, DoneVoid done) {
  bridge_.call(cmd::kTokenSet, {{"token", token}}, std::move(done));
}
void Native::tokenClear(DoneVoid done) { bridge_.call(cmd::kTokenClear, {}, std::move(done)); }
void Native::qrSvg(const QString& text, Done<QString> done) {
  typed<QString>(cmd::kQrSvg, {{"text", text}}, std::move(done), asText);
}
void Native::apiCall(const QString& method, const QString& path, const std::optional<QString>& body,
                     Done<ApiReply> done) {
  // A missing body is sent as an explicit JSON null under "body"; the key itself is never left
  // out.
  QJsonObject args{
      {"method", method}, {"path", path}, {"body", body ? QJsonValue(*body) : QJsonValue()}};
  typed<ApiReply>(cmd::kApiCall, args, std::move(done), objectOrNull<ApiReply>(apiReplyFrom));
}
// No callback is passed, so a failed log call never reaches the caller.
void Native::debugLog(const QString& line) { bridge_.call(cmd::kDebugLog, {{"line", line}}); }
void Native::openUrl(const QString& url, DoneVoid done) {
  bridge_.call(cmd::kOpenUrl, {{"url", url}}, std::move(done));
}

void Native::petWorkArea(Done<WorkArea> done) {
  typed<WorkArea>(cmd::kPetWorkArea, {}, std::move(done), objectOrNull<WorkArea>(workAreaFrom));
}
void Native::monitorAreaAt(double x, double y, Done<WorkArea> done) {
  typed<WorkArea>(cmd::kMonitorAreaAt, {{"x", x}, {"y", y}}, std::move(done),
                  objectOrNull<WorkArea>(workAreaFrom));
}
// Sent without a callback, so a failed move goes unnoticed. `petDrag`, the hit-rect calls,
// `trayUpdate` and `updateAutoSet` behave the same way.
void Native::petMove(double x, double y) { bridge_.call(cmd::kPetMove, {{"x", x}, {"y", y}}); }
void Native::petFocus(DoneVoid done) { bridge_.call(cmd::kPetFocus, {}, std::move(done)); }
void Native::petUnfocus(DoneVoid done) { bridge_.call(cmd::kPetUnfocus, {}, std::move(done)); }
void Native::petPosition(Done<PointXY> done) {
  typed<PointXY>(cmd::kPetPosition, {}, std::move(done), objectOrNull<PointXY>(pointFrom));
}
void Native::petDrag(bool active) { bridge_.call(cmd::kPetDrag, {{"active", active}}); }
void Native::petHitRects(const std::vector<HitRect>& rects) {
  bridge_.call(cmd::kPetHitRects, {{"rects", toJson(rects)}});
}
void Native::petCursor(Done<PointXY> done) {
  typed<PointXY>(cmd::kPetCursor, {}, std::move(done), objectOrNull<PointXY>(pointFrom));
}
void Native::visitorShow(bool visible, DoneVoid done) {
  bridge_.call(cmd::kVisitorShow, {{"visible", visible}}, std::move(done));
}
void Native::visitorMove(double x, double y, DoneVoid done) {
  bridge_.call(cmd::kVisitorMove, {{"x", x}, {"y", y}}, std::move(done));
}
void Native::visitorHitRects(const std::vector<HitRect>& rects) {
  bridge_.call(cmd::kVisitorHitRects, {{"rects", toJson(rects)}});
}
void Native::openWindow(const QString& label, DoneVoid done) {
  bridge_.call(cmd::kOpenWindow, {{"label", label}}, std::move(done));
}
void Native::closeWindow(const QString& label, DoneVoid done) {
  bridge_.call(cmd::kCloseWindow, {{"label", label}}, std::move(done));
}

void Native::foregroundBusy(Done<bool> done) {
  typed<bool>(cmd::kForegroundBusy, {}, std::move(done), asBool);
}
void Native::screenLocked(Done<bool> done) {
  typed<bool>(cmd::kScreenLocked, {}, std::move(done), asBool);
}
void Native::userIdleSeconds(Done<double> done) {
  typed<double>(cmd::kUserIdleSeconds, {}, std::move(done),
                [](const QJsonValue& v) { return std::optional<double>(v.toDouble()); });
}
void Native::frontWindow(Done<WindowRecord> done) {
  typed<WindowRecord>(cmd::kFrontWindow, {}, std::move(done),
                      objectOrNull<WindowRecord>(windowRecordFrom));
}
void Native::windowList(Done<std::vector<WindowRecord>> done) {
  // `toArray` gives an empty array for a non-array answer, so this decoder always returns a list
  // and never nullopt. Elements that are not objects are skipped.
  typed<std::vector<WindowRecord>>(cmd::kWindowList, {}, std::move(done), [](const QJsonValue& v) {
    std::vector<WindowRecord> out;
    for (const QJsonValue& e : v.toArray())
      if (e.isObject()) out.push_back(windowRecordFrom(e.toObject()));
    return std::optional(out);
  });
}

void Native::autostartGet(Done<bool> done) {
  typed<bool>(cmd::kAutostartGet, {}, std::move(done), asBool);
}
void Native::autostartSet(bool enabled, DoneVoid done) {
  bridge_.call(cmd::kAutostartSet, {{"enabled", enabled}}, std::move(done));
}
void Native::trayUpdate(const TrayState& info) {
  bridge_.call(cmd::kTrayUpdate, {{"info", toJson(info)}});
}
void Native::updateCheck(Done<UpdateInfo> done) {
  typed<UpdateInfo>(cmd::kUpdateCheck, {}, std::move(done),
                    objectOrNull<UpdateInfo>(updateInfoFrom));
}
void Native::updateInstall(Done<QString> done) {
  typed<QString>(cmd::kUpdateInstall, {}, std::move(done), asText);
}
void Native::updateAutoSet(bool enabled) {
  bridge_.call(cmd::kUpdateAutoSet, {{"enabled", enabled}});
}
void Native::updateApply(DoneVoid done) { bridge_.call(cmd::kUpdateApply, {}, std::move(done)); }

}  // namespace kv
