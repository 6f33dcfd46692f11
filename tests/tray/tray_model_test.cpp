// The tray's menu, tooltip and badge as pure functions of the pushed state and the clock.

#include "native/tray/tray_model.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <cmath>

using namespace kv;

namespace {

// A fixed clock in milliseconds, so the do-not-disturb rows never depend on the real time.
constexpr quint64 kNow = 1'790'000'000'000;

// The rows in a compact form: "id" for an enabled item, "(id)" for a disabled one, "-" for a
// separator.
QStringList shape(const std::vector<TrayRow>& rows) {
  QStringList out;
  // The separator test comes first, so a separator is shown as "-" whatever its enabled flag says.
  for (const TrayRow& r : rows) out << (r.separator() ? "-" : r.enabled ? r.id : "(" + r.id + ")");
  return out;
}

QString labelOf(const std::vector<TrayRow>& rows, const QString& id) {
  for (const TrayRow& r : rows)
    if (r.id == id) return r.label;
  // No row label equals this marker, so a missing row fails the comparison and shows up as absent.
  return "<absent>";
}

// A bound account with a fixed status; by default there are no unread notices and no pending
// update.
TrayInfo bound(QString name, quint32 unread = 0, QString update = {}) {
  TrayInfo t;
  t.name = std::move(name);
  t.status = "在发呆";
  t.unread = unread;
  t.bound = true;
  t.update = std::move(update);
  return t;
}

}  // namespace

// The cases show the rules. The disabled header comes first. An update card comes before the
// notices row, and each is followed by a separator. bind appears only when unbound, and notices
// only when unread is above zero. dnd-off replaces the two dnd choices only while dnd_until is
// greater than now. With dnd_until equal to now, dnd counts as over, so the comparison is strict.
TEST(TrayMenu, RowsFollowTheStateAndTheClock) {
  const QStringList tail = {"home-screen", "-", "settings", "update", "-", "quit"};
  const QStringList dndOn = QStringList{"toggle-pet", "dnd-off"} + tail;
  const QStringList dndOff = QStringList{"toggle-pet", "dnd-1h", "dnd-morning"} + tail;
  TrayInfo unboundUpdate;
  unboundUpdate.update = "1.1.0";
  TrayInfo dndSoon = bound("团子");
  dndSoon.dnd_until = kNow + 1;
  TrayInfo dndNow = bound("团子");
  dndNow.dnd_until = kNow;
  TrayInfo dndFar = bound("团子");
  // This is the largest quint64; a signed comparison would read it as -1, which lies in the past.
  dndFar.dnd_until = 18446744073709551615ull;  // compared unsigned, so still in the future
  struct Case {
    const char* what;
    TrayInfo info;
    QStringList want;
  } cases[] = {
      {"start-up", TrayInfo{}, QStringList{"(header)", "-", "bind"} + dndOff},
      {"not bound, update", unboundUpdate,
       QStringList{"(header)", "-", "update-card", "-", "bind"} + dndOff},
      {"bound, nothing unread", bound("团子"), QStringList{"(header)", "-"} + dndOff},
      {"bound, unread", bound("团子", 3), QStringList{"(header)", "-", "notices", "-"} + dndOff},
      {"bound, unread, update", bound("团子", 3, "1.1.0"),
       QStringList{"(header)", "-", "update-card", "-", "notices", "-"} + dndOff},
      {"dnd ends in 1 ms", dndSoon, QStringList{"(header)", "-"} + dndOn},
      {"dnd ends now", dndNow, QStringList{"(header)", "-"} + dndOff},
      {"dnd past 2^63", dndFar, QStringList{"(header)", "-"} + dndOn},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(trayMenuRows(c.info, kNow)), c.want) << c.what;
}

TEST(TrayMenu, LabelsAndAccelerators) {
  // The name, status, unread count and version all appear inside the labels, so one state with an
  // update and unread notices covers every row.
  const auto rows = trayMenuRows(bound("团子", 3, "1.1.0"), kNow);
  EXPECT_EQ(labelOf(rows, "header"), "团子 · 在发呆");
  EXPECT_EQ(labelOf(rows, "update-card"), "● 更新到 1.1.0…");
  EXPECT_EQ(labelOf(rows, "notices"), "3 条未读提醒");
  EXPECT_EQ(labelOf(rows, "toggle-pet"), "隐藏／显示宠物");
  EXPECT_EQ(labelOf(rows, "dnd-1h"), "勿扰 1 小时");
  EXPECT_EQ(labelOf(rows, "dnd-morning"), "勿扰到明早 8 点");
  EXPECT_EQ(labelOf(rows, "home-screen"), "让它回到主屏幕");
  EXPECT_EQ(labelOf(rows, "settings"), "设置…");
  EXPECT_EQ(labelOf(rows, "update"), "检查更新");
  EXPECT_EQ(labelOf(rows, "quit"), "退出桌面宠物");
  // Accelerators use the CmdOrCtrl form, and exactly three rows carry one; every other row has an
  // empty accelerator.
  QStringList keys;
  for (const TrayRow& r : rows)
    if (!r.accelerator.isEmpty()) keys << r.id + "=" + r.accelerator;
  EXPECT_EQ(keys, (QStringList{"toggle-pet=CmdOrCtrl+Alt+P", "settings=CmdOrCtrl+,",
                               "quit=CmdOrCtrl+Q"}));

  TrayInfo dnd = bound("团子");
  dnd.dnd_until = kNow + 60'000;
  EXPECT_EQ(labelOf(trayMenuRows(dnd, kNow), "dnd-off"), "结束勿扰");
  EXPECT_EQ(labelOf(trayMenuRows(TrayInfo{}, kNow), "header"), "还没有绑定账号");
  EXPECT_EQ(labelOf(trayMenuRows(TrayInfo{}, kNow), "bind"), "扫码绑定…");
  // An empty name is shown as a placeholder, still joined to the status.
  TrayInfo nameless = bound("");
  nameless.status = "睡着了";
  EXPECT_EQ(labelOf(trayMenuRows(nameless, kNow), "header"), "还没有电子宠物 · 睡着了");
  // The largest quint32 is printed in full, with no shortening or wrap-around.
  EXPECT_EQ(labelOf(trayMenuRows(bound("", 4'294'967'295u), kNow), "notices"),
            "4294967295 条未读提醒");
}

// The cases show the rules. With unread notices, the name leads and the product name is left out.
// Otherwise the product name comes first, followed by the name, or by "未绑定" when unbound. A
// pending version is always appended last.
TEST(TrayMenu, TooltipFollowsTheState) {
  TrayInfo unboundUpdate;
  unboundUpdate.update = "1.1.0";
  struct Case {
    TrayInfo info;
    QString want;
  } cases[] = {
      {TrayInfo{}, "Kivomi 桌面宠物 · 未绑定"},
      {unboundUpdate, "Kivomi 桌面宠物 · 未绑定 · 有新版本 1.1.0"},
      {bound("团子"), "Kivomi 桌面宠物 · 团子"},
      {bound("团子", 3), "团子 · 3 条未读提醒"},
      {bound("团子", 3, "1.1.0"), "团子 · 3 条未读提醒 · 有新版本 1.1.0"},
      {bound("团子", 0, "1.1.0"), "Kivomi 桌面宠物 · 团子 · 有新版本 1.1.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(trayTooltip(c.info), c.want);
  EXPECT_EQ(kTrayStartTooltip, "Kivomi 桌面宠物");
}

TEST(TrayMenu, ServiceTextsAreShortenedAndKeptOnOneLine) {
  const QString huge(100'000, QChar(u'汪'));
  const auto rows = trayMenuRows(bound(huge, 0, QString(500, '9')), kNow);
  // The name is cut to kTrayNameChars characters plus one ellipsis.
  EXPECT_EQ(labelOf(rows, "header"), QString(kTrayNameChars, QChar(u'汪')) + "… · 在发呆");
  // The version is cut to kTrayVersionChars characters with its own ellipsis, and the card's
  // trailing "…" follows it, so the label ends with two.
  EXPECT_EQ(labelOf(rows, "update-card"), "● 更新到 " + QString(kTrayVersionChars, '9') + "……");
  EXPECT_LT(trayTooltip(bound(huge)).size(), 80);

  // Markup stays text; line breaks and control characters become spaces; a character
  // outside the basic plane is never cut in half.
  const QString dog = QString::fromUtf8("🐕");
  // The newline and the tab each become one space, hence the two spaces before "!"; the markup and
  // the ampersand are kept as they are.
  EXPECT_EQ(labelOf(trayMenuRows(bound("<b>团&子</b>\n\t!"), kNow), "header"),
            "<b>团&子</b>  ! · 在发呆");
  // Worked case: kTrayNameChars - 1 letters followed by two emoji, each of them two UTF-16 units.
  // A cut at kTrayNameChars units would fall inside the first emoji, so the whole first emoji is
  // kept and the ellipsis comes after it.
  const QString dogs = QString(kTrayNameChars - 1, 'a') + dog + dog;
  EXPECT_EQ(trayTooltip(bound(dogs)),
            "Kivomi 桌面宠物 · " + QString(kTrayNameChars - 1, 'a') + dog + "…");
}

// The cases show the rules. name, status and update must be strings; an empty string is allowed
// but null is not. unread must be a whole number from 0 to 2^32 - 1. dnd_until must be a whole
// number from 0 up to below 2^64. bound must be a boolean. Anything other than an object is
// reported as "info".
TEST(TrayState, DecodingRefusesWhatTheRecordCannotHold) {
  const QJsonObject good{{"name", "团子"}, {"status", ""},  {"unread", 3},
                         {"dnd_until", 0}, {"bound", true}, {"update", ""}};
  auto with = [&](const char* key, const QJsonValue& v) {
    QJsonObject o = good;
    if (v.isUndefined()) {
      o.remove(key);
    } else {
      o[key] = v;
    }
    return o;
  };
  struct Case {
    QJsonValue in;
    QString badField;  // empty: accepted
  } cases[] = {
      {good, ""},
      {with("unread", 4294967295.0), ""},
      {with("dnd_until", 9007199254740993.0), ""},  // past 2^53: kept as the number arrived
      {with("dnd_until", QJsonValue(qint64(9007199254740993))), ""},
      {with("dnd_until", 18446744073709549568.0), ""},  // the largest double below 2^64
      {with("name", QJsonValue::Undefined), "name"},
      {with("status", QJsonValue()), "status"},
      {with("update", 1), "update"},
      {with("unread", QJsonValue::Undefined), "unread"},
      {with("unread", -1), "unread"},
      {with("unread", 2.5), "unread"},
      {with("unread", "3"), "unread"},
      {with("unread", 4294967296.0), "unread"},
      {with("dnd_until", -1), "dnd_until"},
      {with("dnd_until", 0.5), "dnd_until"},
      {with("dnd_until", 18446744073709551616.0), "dnd_until"},
      {with("dnd_until", 1e300), "dnd_until"},
      {with("bound", 1), "bound"},
      {with("bound", QJsonValue::Undefined), "bound"},
      {QJsonValue("团子"), "info"},
  };
  for (const Case& c : cases) {
    QString bad;
    const auto got = trayInfoFrom(c.in, &bad);
    // A value comes back exactly when no field is named, and bad then holds the name of the
    // refused field, or stays empty.
    EXPECT_EQ(got.has_value(), c.badField.isEmpty()) << c.in.toVariant().toString().toStdString();
    EXPECT_EQ(bad, c.badField);
  }
  // Given as a qint64, 2^53 + 1 stays exact. The double case above arrives already rounded, and it
  // is kept as that rounded value.
  const TrayInfo t = *trayInfoFrom(with("dnd_until", QJsonValue(qint64(9007199254740993))));
  EXPECT_EQ(t.dnd_until, 9007199254740993ull);  // exact where the value is exact
  EXPECT_EQ(trayInfoFrom(with("unread", 4294967295.0))->unread, 4294967295u);
  TrayInfo want = bound("团子", 3);
  want.status = "";
  // Equal to the helper's record once status is cleared, so every field of the record comes from
  // the JSON.
  EXPECT_EQ(*trayInfoFrom(good), want);
}

TEST(TrayBadge, DotAndRimFollowTheFormulaPixelByPixel) {
  // A picture of distinct colours, so any pixel the badge should leave alone is checked.
  QImage plain(44, 44, QImage::Format_ARGB32);
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 44; ++x) plain.setPixel(x, y, qRgba(x * 5, y * 5, 7, x % 2 ? 255 : 0));
  const QImage badged = withUpdateBadge(plain);
  ASSERT_EQ(badged.size(), plain.size());

  const QRgb red = qRgba(240, 68, 56, 255), white = qRgba(255, 255, 255, 255);
  // For 44 pixels: r = 8.8, centre (34.2, 9.8), rim out to 10.4 (worked by hand).
  struct Case {
    int x, y;
    char want;  // R red, W white, = unchanged
  } cases[] = {
      {34, 9, 'R'},  {34, 1, 'R'},  {34, 0, 'W'}, {42, 9, 'R'},  {43, 9, 'W'},
      {25, 9, 'R'},  {24, 9, 'W'},  {23, 9, '='}, {34, 18, 'R'}, {34, 19, 'W'},
      {34, 20, '='}, {41, 3, 'W'},  {42, 2, '='}, {27, 3, 'W'},  {26, 2, '='},
      {40, 16, 'W'}, {41, 17, '='}, {0, 0, '='},  {43, 43, '='}, {20, 9, '='},
  };
  // Worked cases, measured from pixel centres: (34,1) lies 8.3 from the centre, so it is red;
  // (34,0) lies 9.3 away, so it is white; (23,9) lies about 10.7 away, so it is unchanged.
  for (const Case& c : cases) {
    const QRgb want = c.want == 'R' ? red : c.want == 'W' ? white : plain.pixel(c.x, c.y);
    EXPECT_EQ(badged.pixel(c.x, c.y), want) << c.x << "," << c.y;
  }
  // Every pixel is either the plain one, or red inside r, or white in the rim.
  int reds = 0, whites = 0;
  for (int y = 0; y < 44; ++y) {
    for (int x = 0; x < 44; ++x) {
      // Each pixel is measured at its centre, hence the added 0.5.
      const double d = std::hypot(x + 0.5 - 34.2, y + 0.5 - 9.8);
      const QRgb want = d <= 8.8 ? red : d <= 10.4 ? white : plain.pixel(x, y);
      ASSERT_EQ(badged.pixel(x, y), want) << x << "," << y;
      reds += want == red;
      whites += want == white;
    }
  }
  // pi times 8.8 squared is about 243.
  EXPECT_GT(reds, 230);   // about pi * 8.8^2
  EXPECT_GT(whites, 80);  // the rim is cut by the top and right edges
}
