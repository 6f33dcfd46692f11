#pragma once
// Records that cross the bridge, with their JSON forms. Decoding is lenient: absent or
// mistyped fields take the defaults below, so a bad payload never throws.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// A monitor's work area in logical pixels, its scale factor and its name.
struct WorkArea {
  double x = 0, y = 0, width = 1440, height = 860, scale = 1;
  QString monitor;
  bool operator==(const WorkArea&) const = default;
};

// A rectangle that takes the mouse, logical pixels relative to the window's top-left.
struct HitRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const HitRect&) const = default;
};

// An ordinary desktop window.
struct WindowRecord {
  qint64 id = 0;
  double x = 0, y = 0, width = 0, height = 0;
  bool video = false, fullscreen = false;
  bool operator==(const WindowRecord&) const = default;
};

struct PointXY {
  double x = 0, y = 0;
};

struct TrayState {
  QString name, status;
  int unread = 0;
  double dnd_until = 0;
  bool bound = false;
  QString update;
  bool operator==(const TrayState&) const = default;
};

struct SystemInfo {
  QString os, os_version, app_version, host_name;
};

struct ApiReply {
  int status = 0;
  QString body;
};

struct UpdateInfo {
  QString version, notes, current;
};

QJsonObject toJson(const WorkArea& a);
QJsonObject toJson(const HitRect& r);
QJsonObject toJson(const WindowRecord& w);
QJsonObject toJson(const PointXY& p);
QJsonObject toJson(const TrayState& t);
QJsonObject toJson(const SystemInfo& s);
QJsonObject toJson(const ApiReply& r);
QJsonObject toJson(const UpdateInfo& u);
QJsonArray toJson(const std::vector<HitRect>& rects);

WorkArea workAreaFrom(const QJsonObject& o);
WindowRecord windowRecordFrom(const QJsonObject& o);
PointXY pointFrom(const QJsonObject& o);
TrayState trayStateFrom(const QJsonObject& o);
SystemInfo systemInfoFrom(const QJsonObject& o);
ApiReply apiReplyFrom(const QJsonObject& o);
UpdateInfo updateInfoFrom(const QJsonObject& o);
// Each element is either an object {x, y, w, h} or an array of four numbers; anything else,
// or a rectangle with a non-finite number, is skipped.
std::vector<HitRect> hitRectsFrom(const QJsonArray& a);

}  // namespace kv
