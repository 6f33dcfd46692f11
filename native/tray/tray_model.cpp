/*
 * Turns the tray_update argument into a TrayInfo and derives the menu rows, the tooltip and the
 * badged icon from it. trayInfoFrom checks every field before anything is shown. The menu and
 * tooltip pass the service's texts through shown(), which caps their length and blanks control
 * characters. The badge is drawn pixel by pixel on a converted copy of the plain picture, and no
 * function keeps state between calls.
 */
#include "native/tray/tray_model.h"

#include <QJsonObject>
#include <cmath>

namespace kv {

namespace {

// Line breaks and other control characters would break a menu row or a tooltip into pieces.
// Cut after `max` characters (code points, so a surrogate pair is never split).
QString shown(const QString& text, int max) {
  QString out;
  int count = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    // The limit is checked before a character is counted, so a text of exactly max characters
    // comes back whole; with max 2, "abc" becomes "ab…".
    if (count == max) {
      out += QChar(0x2026);
      break;
    }
    ++count;
    if (pair) {
      out += c;
      out += text.at(++i);
    } else {
      // Lone surrogates are blanked like control characters, so no half pair reaches the menu.
      out += (c.category() == QChar::Other_Control || c.isSurrogate()) ? QChar(' ') : c;
    }
  }
  return out;
}

QString name(const TrayInfo& t) { return shown(t.name, kTrayNameChars); }
QString version(const TrayInfo& t) { return shown(t.update, kTrayVersionChars); }

// A JSON number that is a whole value in [0, limit]; `limit` may be 2^64 - 1.
std::optional<quint64> wholeUpTo(const QJsonValue& v, double limitExclusive) {
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (!std::isfinite(d) || d < 0 || std::floor(d) != d || d >= limitExclusive) return std::nullopt;
  // Integers kept exactly by the JSON value are read exactly; others only exist as doubles.
  const qint64 exact = v.toInteger(-1);
  // toInteger gives -1 when the value is not held as an exact integer. The check above has already
  // made d whole, non-negative and below the limit, so the cast stays in range.
  return exact >= 0 ? quint64(exact) : quint64(d);
}

}  // namespace

std::optional<TrayInfo> trayInfoFrom(const QJsonValue& v, QString* badField) {
  auto refuse = [badField](const char* field) -> std::optional<TrayInfo> {
    if (badField) *badField = QString::fromLatin1(field);
    return std::nullopt;
  };
  if (!v.isObject()) return refuse("info");
  const QJsonObject o = v.toObject();
  TrayInfo t;
  // The text fields are checked in this order, so with name and status both missing the refusal
  // names name.
  for (auto [key, out] :
       {std::pair{"name", &t.name}, {"status", &t.status}, {"update", &t.update}}) {
    const QJsonValue f = o.value(QLatin1String(key));
    if (!f.isString()) return refuse(key);
    *out = f.toString();
  }
  // The exclusive limit is 2^32, so 4294967295 is the largest count accepted; dnd_until below gets
  // 2^64 the same way.
  const auto unread = wholeUpTo(o.value(QLatin1String("unread")), 4294967296.0);
  if (!unread) return refuse("unread");
  t.unread = quint32(*unread);
  const auto dnd = wholeUpTo(o.value(QLatin1String("dnd_until")), 18446744073709551616.0);
  if (!dnd) return refuse("dnd_until");
  t.dnd_until = *dnd;
  const QJsonValue bound = o.value(QLatin1String("bound"));
  if (!bound.isBool()) return refuse("bound");
  t.bound = bound.toBool();
  return t;
}

std::vector<TrayRow> trayMenuRows(const TrayInfo& t, quint64 nowMs) {
  const TrayRow sep;
  auto item = [](const char* id, const QString& label, const char* keys = "") {
    return TrayRow{QString::fromLatin1(id), label, QString::fromLatin1(keys), true};
  };
  std::vector<TrayRow> rows;
  // A bound account with an empty name shows a placeholder. The header row has an id but is
  // disabled, so it reads as a title rather than an action.
  const QString header = t.bound ? (t.name.isEmpty() ? QStringLiteral("还没有电子宠物") : name(t)) +
                                       QStringLiteral(" · ") + shown(t.status, kTrayStatusChars)
                                 : QStringLiteral("还没有绑定账号");
  rows.push_back({"header", header, {}, false});
  rows.push_back(sep);
  // A non-empty update holds the pending version and adds its own card and separator near the top.
  if (!t.update.isEmpty()) {
    rows.push_back(item("update-card", QStringLiteral("● 更新到 ") + version(t) + QChar(0x2026)));
    rows.push_back(sep);
  }
  if (!t.bound) rows.push_back(item("bind", QStringLiteral("扫码绑定…")));
  // The unread row and its separator appear only for a bound account with at least one unread
  // notice.
  if (t.bound && t.unread > 0) {
    rows.push_back(item("notices", QString::number(t.unread) + QStringLiteral(" 条未读提醒")));
    rows.push_back(sep);
  }
  rows.push_back(item("toggle-pet", QStringLiteral("隐藏／显示宠物"), "CmdOrCtrl+Alt+P"));
  // Do-not-disturb counts as active while dnd_until is later than nowMs. An equal value counts as
  // over and offers the two start choices.
  if (t.dnd_until > nowMs) {
    rows.push_back(item("dnd-off", QStringLiteral("结束勿扰")));
  } else {
    rows.push_back(item("dnd-1h", QStringLiteral("勿扰 1 小时")));
    rows.push_back(item("dnd-morning", QStringLiteral("勿扰到明早 8 点")));
  }
  rows.push_back(item("home-screen", QStringLiteral("让它回到主屏幕")));
  rows.push_back(sep);
  rows.push_back(item("settings", QStringLiteral("设置…"), "CmdOrCtrl+,"));
  rows.push_back(item("update", QStringLiteral("检查更新")));
  rows.push_back(sep);
  rows.push_back(item("quit", QStringLiteral("退出桌面宠物"), "CmdOrCtrl+Q"));
  return rows;
}

QString trayTooltip(const TrayInfo& t) {
  QString tip;
  if (!t.bound) {
    tip = kTrayStartTooltip + QStringLiteral(" · 未绑定");
  } else if (t.unread == 0) {
    tip = kTrayStartTooltip + QStringLiteral(" · ") + name(t);
  } else {
    tip =
        name(t) + QStringLiteral(" · ") + QString::number(t.unread) + QStringLiteral(" 条未读提醒");
  }
  if (!t.update.isEmpty()) tip += QStringLiteral(" · 有新版本 ") + version(t);
  return tip;
}

QImage withUpdateBadge(const QImage& plain) {
  // Converting to ARGB32 makes every scan line an array of QRgb, which the loop writes through.
  QImage img = plain.convertToFormat(QImage::Format_ARGB32);
  const double w = img.width();
  // The radius is a fifth of the width, and the centre sits one pixel in from the top and right
  // edges; for a 32-pixel picture r = 6.4 and the centre is (24.6, 7.4). Height does not enter.
  const double r = 0.2 * w;
  const double cx = w - r - 1, cy = 1 + r;
  const QRgb red = qRgba(240, 68, 56, 255), white = qRgba(255, 255, 255, 255);
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      // Distances are measured from pixel centres. Pixels up to r turn red, those within a further
      // 1.6 form the white rim, and the rest keep the plain picture.
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (d <= r) {
        line[x] = red;
      } else if (d <= r + 1.6) {
        line[x] = white;
      }
    }
  }
  return img;
}

}  // namespace kv
