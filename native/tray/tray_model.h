#pragma once
// What the tray shows, as pure functions of the last pushed state and the wall clock: the menu
// rows, the tooltip and the badge on the update picture. The Qt tray only applies these.

#include <QImage>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// The tray's exact copy of a pushed TrayState: `unread` is an unsigned 32-bit count and
// `dnd_until` an unsigned 64-bit time, wider than the shared record's fields.
struct TrayInfo {
  QString name, status;
  quint32 unread = 0;
  quint64 dnd_until = 0;
  bool bound = false;
  QString update;
  bool operator==(const TrayInfo&) const = default;
};

// Strict decoding of the `info` argument of tray_update: all six fields present with their
// types; `unread` and `dnd_until` whole, not negative and within their range. On refusal the
// name of the first bad field is put in *badField.
std::optional<TrayInfo> trayInfoFrom(const QJsonValue& v, QString* badField = nullptr);

// One menu row; a separator has an empty id.
struct TrayRow {
  QString id;
  QString label;
  QString accelerator;  // as written in the table, "CmdOrCtrl+Q"; empty for none
  bool enabled = true;
  bool separator() const { return id.isEmpty(); }
  bool operator==(const TrayRow&) const = default;
};

std::vector<TrayRow> trayMenuRows(const TrayInfo& info, quint64 nowMs);

inline const QString kTrayStartTooltip = QStringLiteral("Kivomi 桌面宠物");
QString trayTooltip(const TrayInfo& info);

// Texts from the service kept to a size a menu and a tooltip can show.
inline constexpr int kTrayNameChars = 40;
inline constexpr int kTrayStatusChars = 60;
inline constexpr int kTrayVersionChars = 32;

// The update picture: the plain one with a red dot and a white rim in the top-right corner.
QImage withUpdateBadge(const QImage& plain);

}  // namespace kv
