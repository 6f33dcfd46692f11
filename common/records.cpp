#include "common/records.h"

#include <cmath>
#include <limits>

namespace kv {

namespace {
double num(const QJsonObject& o, const char* key, double fallback = 0) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isDouble() && std::isfinite(v.toDouble()) ? v.toDouble() : fallback;
}
QString text(const QJsonObject& o, const char* key) {
  return o.value(QLatin1String(key)).toString();
}
bool flag(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toBool(); }
// A whole number of type T; out-of-range values are clamped, since converting them is undefined.
template <class T>
T whole(const QJsonObject& o, const char* key) {
  const double v = num(o, key);
  if (v <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (v >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return T(v);
}
}  // namespace

QJsonObject toJson(const WorkArea& a) {
  return {{"x", a.x},           {"y", a.y},         {"width", a.width},
          {"height", a.height}, {"scale", a.scale}, {"monitor", a.monitor}};
}
QJsonObject toJson(const HitRect& r) { return {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}}; }
QJsonObject toJson(const WindowRecord& w) {
  return {{"id", double(w.id)},        {"x", w.x},           {"y", w.y},
          {"width", w.width},          {"height", w.height}, {"video", w.video},
          {"fullscreen", w.fullscreen}};
}
QJsonObject toJson(const PointXY& p) { return {{"x", p.x}, {"y", p.y}}; }
QJsonObject toJson(const TrayState& t) {
  return {{"name", t.name},           {"status", t.status}, {"unread", t.unread},
          {"dnd_until", t.dnd_until}, {"bound", t.bound},   {"update", t.update}};
}
QJsonObject toJson(const SystemInfo& s) {
  return {{"os", s.os},
          {"os_version", s.os_version},
          {"app_version", s.app_version},
          {"host_name", s.host_name}};
}
QJsonObject toJson(const ApiReply& r) { return {{"status", r.status}, {"body", r.body}}; }
QJsonObject toJson(const UpdateInfo& u) {
  return {{"version", u.version}, {"notes", u.notes}, {"current", u.current}};
}
QJsonArray toJson(const std::vector<HitRect>& rects) {
  QJsonArray a;
  for (const HitRect& r : rects) a.append(toJson(r));
  return a;
}

WorkArea workAreaFrom(const QJsonObject& o) {
  WorkArea a;
  a.x = num(o, "x", a.x);
  a.y = num(o, "y", a.y);
  a.width = num(o, "width", a.width);
  a.height = num(o, "height", a.height);
  a.scale = num(o, "scale", a.scale);
  a.monitor = text(o, "monitor");
  return a;
}
WindowRecord windowRecordFrom(const QJsonObject& o) {
  WindowRecord w;
  w.id = whole<qint64>(o, "id");
  w.x = num(o, "x");
  w.y = num(o, "y");
  w.width = num(o, "width");
  w.height = num(o, "height");
  w.video = flag(o, "video");
  w.fullscreen = flag(o, "fullscreen");
  return w;
}
PointXY pointFrom(const QJsonObject& o) { return {num(o, "x"), num(o, "y")}; }
TrayState trayStateFrom(const QJsonObject& o) {
  TrayState t;
  t.name = text(o, "name");
  t.status = text(o, "status");
  t.unread = whole<int>(o, "unread");
  t.dnd_until = num(o, "dnd_until");
  t.bound = flag(o, "bound");
  t.update = text(o, "update");
  return t;
}
SystemInfo systemInfoFrom(const QJsonObject& o) {
  return {text(o, "os"), text(o, "os_version"), text(o, "app_version"), text(o, "host_name")};
}
ApiReply apiReplyFrom(const QJsonObject& o) { return {whole<int>(o, "status"), text(o, "body")}; }
UpdateInfo updateInfoFrom(const QJsonObject& o) {
  return {text(o, "version"), text(o, "notes"), text(o, "current")};
}

std::vector<HitRect> hitRectsFrom(const QJsonArray& a) {
  std::vector<HitRect> out;
  out.reserve(size_t(a.size()));
  for (const QJsonValue& v : a) {
    HitRect r;
    if (v.isObject()) {
      const QJsonObject o = v.toObject();
      const QJsonValue x = o.value("x"), y = o.value("y"), w = o.value("w"), h = o.value("h");
      if (!x.isDouble() || !y.isDouble() || !w.isDouble() || !h.isDouble()) continue;
      r = {x.toDouble(), y.toDouble(), w.toDouble(), h.toDouble()};
    } else if (v.isArray() && v.toArray().size() == 4) {
      const QJsonArray n = v.toArray();
      bool good = true;
      for (const QJsonValue& e : n) good = good && e.isDouble();
      if (!good) continue;
      r = {n[0].toDouble(), n[1].toDouble(), n[2].toDouble(), n[3].toDouble()};
    } else {
      continue;
    }
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h))
      continue;
    out.push_back(r);
  }
  return out;
}

}  // namespace kv
