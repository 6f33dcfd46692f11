/*
 * Converts the bridge records to and from JSON objects. Encoders write every field under its wire
 * name. Decoders read through json::Fields, so a missing, null or mistyped field yields a default
 * and nothing throws. hitRectsFrom accepts two shapes of rectangle and drops any entry it cannot
 * read whole.
 */
#include "common/records.h"

#include <cmath>

#include "common/json_fields.h"

namespace kv {

using json::Fields;

QJsonObject toJson(const WorkArea& a) {
  return {{"x", a.x},           {"y", a.y},         {"width", a.width},
          {"height", a.height}, {"scale", a.scale}, {"monitor", a.monitor}};
}
QJsonObject toJson(const HitRect& r) { return {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}}; }
QJsonObject toJson(const WindowRecord& w) {
  // JSON numbers are doubles, so the id is sent as one; windowRecordFrom turns it back with
  // whole<qint64>().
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
  const Fields f(o);
  WorkArea a;
  // Each field falls back to the value WorkArea starts with, not to 0.
  a.x = f.num("x", a.x);
  a.y = f.num("y", a.y);
  a.width = f.num("width", a.width);
  a.height = f.num("height", a.height);
  a.scale = f.num("scale", a.scale);
  a.monitor = f.text("monitor");
  return a;
}
WindowRecord windowRecordFrom(const QJsonObject& o) {
  const Fields f(o);
  WindowRecord w;
  // The fraction is cut and out-of-range values are clamped, not zeroed as Fields::id would do:
  // 12.9 gives 12, and 1e300 gives the qint64 maximum.
  w.id = f.whole<qint64>("id");
  w.x = f.num("x");
  w.y = f.num("y");
  w.width = f.num("width");
  w.height = f.num("height");
  w.video = f.flag("video");
  w.fullscreen = f.flag("fullscreen");
  return w;
}
PointXY pointFrom(const QJsonObject& o) {
  const Fields f(o);
  return {f.num("x"), f.num("y")};
}
TrayState trayStateFrom(const QJsonObject& o) {
  const Fields f(o);
  TrayState t;
  t.name = f.text("name");
  t.status = f.text("status");
  // Cut toward zero, so -3.5 gives -3; a missing count gives 0.
  t.unread = f.whole<int>("unread");
  t.dnd_until = f.num("dnd_until");
  t.bound = f.flag("bound");
  t.update = f.text("update");
  return t;
}
SystemInfo systemInfoFrom(const QJsonObject& o) {
  const Fields f(o);
  return {f.text("os"), f.text("os_version"), f.text("app_version"), f.text("host_name")};
}
ApiReply apiReplyFrom(const QJsonObject& o) {
  const Fields f(o);
  // A missing or non-numeric status gives 0.
  return {f.whole<int>("status"), f.text("body")};
}
UpdateInfo updateInfoFrom(const QJsonObject& o) {
  const Fields f(o);
  return {f.text("version"), f.text("notes"), f.text("current")};
}

// Each entry is either {x, y, w, h} or [x, y, w, h]; entries of any other shape are skipped, so
// the result may be shorter than the input.
std::vector<HitRect> hitRectsFrom(const QJsonArray& a) {
  std::vector<HitRect> out;
  out.reserve(size_t(a.size()));
  for (const QJsonValue& v : a) {
    HitRect r;
    if (v.isObject()) {
      const Fields f(v);
      const auto x = f.optNum("x"), y = f.optNum("y"), w = f.optNum("w"), h = f.optNum("h");
      // All four keys must hold finite numbers: {"x":1,"y":2,"w":3} is dropped.
      if (!x || !y || !w || !h) continue;
      r = {*x, *y, *w, *h};
    } else if (v.isArray() && v.toArray().size() == 4) {
      const QJsonArray n = v.toArray();
      bool good = true;
      for (const QJsonValue& e : n) good = good && e.isDouble();
      if (!good) continue;
      r = {n[0].toDouble(), n[1].toDouble(), n[2].toDouble(), n[3].toDouble()};
    } else {
      continue;
    }
    // Matters for the array form, whose elements were only checked to be numbers; in the object
    // form, optNum already refused non-finite values.
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h))
      continue;
    out.push_back(r);
  }
  return out;
}

}  // namespace kv
