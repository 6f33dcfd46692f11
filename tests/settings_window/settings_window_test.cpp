// The settings window against a scripted bridge and virtual time: the local choices, the
// account's notice preferences sent to the service, the account and its unbind, the update
// check by hand and from the tray.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QScrollArea>

#include "tests/settings_window/settings_fixture.h"
#include "tests/support/access_walk.h"
#include "tests/support/scoped_tz.h"
#include "tests/support/text_faces.h"
#include "ui/settings-window/account_pane.h"
#include "ui/views/settings_row.h"
#include "ui/views/widget_helpers.h"

using namespace kv;

// gtest picks up this overload, so failures that involve a QString print its text in quotes rather
// than as raw bytes.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using Fixture = test::SettingsFixture;

// The five pet switches whose state lives only in the local preference file.
const char* const kLocal[] = {"sw-roam", "sw-busy", "sw-perch", "sw-visitors", "sw-need"};

TEST_F(Fixture, NothingStoredShowsEveryLocalSwitchOnMediumSizeAndAutoUpdateOn) {
  open();
  // With an empty INI file, every local switch is on.
  for (const char* name : kLocal) EXPECT_TRUE(sw(name)->isOn()) << name;
  EXPECT_TRUE(sw("sw-autoupdate")->isOn());
  EXPECT_EQ(child<views::Pills>("size")->value(), "medium");
  EXPECT_EQ(child<views::Pills>("size")->choice("medium")->text(), "中");
  // The chosen pill carries both classes, pill and on.
  EXPECT_EQ(QStringList(views::classesOf(child<views::Pills>("size")->choice("medium"))),
            QStringList({"pill", "on"}));
  // Start at login is what the system says.
  EXPECT_TRUE(sw("sw-autostart")->isOn());
  EXPECT_EQ(page->currentPane(), "p-pet");
  EXPECT_TRUE(shown("p-pet"));
  // After opening, only the first pane is visible; the other three are hidden within the window.
  for (const char* pane : {"p-notice", "p-acc", "p-about"}) EXPECT_FALSE(shown(pane)) << pane;
}

TEST_F(Fixture, StoredValuesAreReadAsSwitchesAndOnlyZeroIsOff) {
  // roam and auto-update store 0 and come up off, while perch and need store false and empty and
  // come up on.
  store("kv-desktop-roam", "0");
  store("kv-desktop-perch", "false");  // anything but "0" is on
  store("kv-desktop-need", "");
  store("kv-desktop-auto-update", "0");
  store("kv-desktop-size", "large");
  // A refused autostart read leaves that switch off rather than failing the load.
  bridge.refuse("autostart_get", "注册表打不开");
  open();
  EXPECT_FALSE(sw("sw-roam")->isOn());
  EXPECT_TRUE(sw("sw-perch")->isOn());
  EXPECT_TRUE(sw("sw-need")->isOn());
  EXPECT_FALSE(sw("sw-autoupdate")->isOn());
  EXPECT_EQ(child<views::Pills>("size")->value(), "large");
  EXPECT_FALSE(sw("sw-autostart")->isOn());  // unreadable: off
}

TEST_F(Fixture, LocalFlipsStoreOneOrZeroAndTellTheirOwners) {
  open();
  const std::pair<const char*, const char*> rows[] = {
      {"sw-roam", "kv-desktop-roam"},   {"sw-busy", "kv-desktop-hide-busy"},
      {"sw-perch", "kv-desktop-perch"}, {"sw-visitors", "kv-desktop-visitors"},
      {"sw-need", "kv-desktop-need"},   {"sw-autoupdate", "kv-desktop-auto-update"},
  };
  // Each switch is clicked twice. The first click writes 0 and turns it off; the second writes 1,
  // so every row is checked in both directions.
  for (const auto& [name, key] : rows) {
    click(name);
    EXPECT_EQ(stored(key), "0") << name;
    EXPECT_FALSE(sw(name)->isOn());
    click(name);
    EXPECT_EQ(stored(key), "1") << name;
  }
  // Of these rows, only auto-update also goes to the native side, once per flip, carrying the new
  // state.
  const auto autoUpdate = bridge.callsOf("update_auto_set");
  ASSERT_EQ(autoUpdate.size(), 2u);
  EXPECT_EQ(autoUpdate[0].args, QJsonObject({{"enabled", false}}));
  EXPECT_EQ(autoUpdate[1].args, QJsonObject({{"enabled", true}}));

  // Start at login goes to the system only; its refusal changes nothing on screen.
  bridge.refuse("autostart_set", "拒绝访问");
  // The switch starts on, so the click asks for false. The switch shows off despite the refusal,
  // nothing is written to the INI file and no settings request is sent.
  click("sw-autostart");
  EXPECT_FALSE(sw("sw-autostart")->isOn());
  EXPECT_EQ(bridge.callsOf("autostart_set").at(0).args, QJsonObject({{"enabled", false}}));
  EXPECT_EQ(stored("kv-desktop-autostart"), std::nullopt);
  EXPECT_TRUE(bodies("settings").empty());
}

// An open window nobody touches costs nothing: once a flip's slide is over and the answers
// are in, nothing waits on the clock, however long the window stays open.
TEST_F(Fixture, AnOpenWindowNobodyTouchesLeavesNothingWaiting) {
  open();
  win->show();
  // A second of virtual time lets the load answers and the knob slide finish before timers are
  // counted.
  loop.advance(1000);
  EXPECT_EQ(loop.pending(), 0u) << "opened";
  for (const char* name : {"sw-roam", "sw-need"}) click(name);
  pick("size", "large");
  loop.advance(1000);
  EXPECT_EQ(loop.pending(), 0u) << "after flips and a pick";
  // After an hour of virtual time there are still no pending timers, so nothing repeats on a
  // schedule while the window sits idle.
  loop.advance(60 * 60 * 1000);
  EXPECT_EQ(loop.pending(), 0u) << "an hour later";
}

TEST_F(Fixture, EverySizePickStoresItAndTellsThePetEvenTheSameSizeAgain) {
  open();
  pick("size", "large");
  EXPECT_EQ(stored("kv-desktop-size"), "large");
  pick("size", "large");
  pick("size", "small");
  EXPECT_EQ(stored("kv-desktop-size"), "small");
  // Three picks give three size events even though the second repeats large, so the pet is told on
  // every pick, not only on a change.
  EXPECT_EQ(events("tray"), std::vector<QJsonValue>(3, QJsonValue("size")));
  EXPECT_EQ(child<views::Pills>("size")->value(), "small");
}

TEST_F(Fixture, RowsReadAsWritten) {
  open();
  const std::pair<const char*, const char*> titles[] = {
      {"sw-roam", "让它到处走"},
      {"sw-busy", "全屏或演示时躲到边上"},
      {"sw-perch", "站到窗口上"},
      {"sw-visitors", "来访的宠物走进屏幕"},
      {"sw-need", "饿了、困了时来找我"},
      {"sw-autostart", "开机时自动出现"},
      {"sw-autoupdate", "自动更新"},
      {"cat-chat", "聊天消息"},
      {"cat-order", "订单与服务"},
      {"cat-activity", "组局"},
      {"cat-risk", "风险与定位提醒"},
      {"cat-health", "健康提醒"},
      {"cat-contest", "评选"},
      {"cat-social", "点赞、评论、关注与配对"},
      {"cat-other", "公益、系统与陪伴计划"},
      {"sw-quiet", "定时勿扰"},
      {"sw-lock", "锁屏时不显示气泡"},
      {"sw-mute", "电脑在用时手机不响"},
      {"sw-receive", "接待好友的宠物来串门"},
  };
  for (const auto& [name, title] : titles) {
    // Each switch sits directly inside its SettingsRow, whose title label holds the row text.
    auto* row = qobject_cast<views::SettingsRow*>(sw(name)->parentWidget());
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->title()->text(), QString::fromUtf8(title)) << name;
  }
  auto subOf = [&](const char* name) {
    return qobject_cast<views::SettingsRow*>(child(name)->parentWidget())->sub()->text();
  };
  EXPECT_EQ(subOf("sw-roam"), "关掉后待在原地");
  EXPECT_EQ(subOf("sw-need"), "每天最多 3 次，勿扰时不来");
  // level is a pill row, so it is found through child rather than sw.
  EXPECT_EQ(subOf("level"), "只影响这台电脑");
  EXPECT_EQ(subOf("cat-risk"), "勿扰时也提醒");
  QStringList level;
  for (const char* v : {"alert", "summary", "full"})
    level << child<views::Pills>("level")->choice(v)->text();
  EXPECT_EQ(level, QStringList({"仅提醒", "摘要", "完整内容"}));
  QStringList tabs;
  for (const char* t : {"tab-pet", "tab-notice", "tab-acc", "tab-about"})
    tabs << child<QPushButton>(t)->text();
  EXPECT_EQ(tabs, QStringList({"宠物", "提醒", "账号", "关于"}));
  // The tab column is fixed at 140 pixels wide.
  EXPECT_EQ(child("nav")->width(), 140);
}

// Chinese readers get Chinese glyph forms in every pane.
TEST_F(Fixture, EveryTextIsDrawnInTheChineseFace) {
  const QString chinese = QStringLiteral("Noto Sans CJK SC");
  // Skipped rather than failed where the face is not installed, because the check depends on the
  // desktop's fonts.
  if (!QFontDatabase::hasFamily(chinese)) GTEST_SKIP() << "no Chinese face on this desktop";
  const test::ProgramFont font;
  open();
  const test::HanFaces faces = test::hanFacesOf(win.get(), chinese);
  // More than 20 texts must be found, and none may resolve to another face.
  EXPECT_GT(faces.texts, 20);
  EXPECT_EQ(faces.others, QStringList{});
}

TEST_F(Fixture, TabsShowTheirPaneOnly) {
  open();
  const std::pair<const char*, const char*> tabs[] = {{"tab-notice", "p-notice"},
                                                      {"tab-acc", "p-acc"},
                                                      {"tab-about", "p-about"},
                                                      {"tab-pet", "p-pet"}};
  for (const auto& [tab, pane] : tabs) {
    click(tab);
    EXPECT_EQ(page->currentPane(), pane);
    // Exactly one pane shows after each click, including the return to p-pet at the end.
    for (const char* p : {"p-pet", "p-notice", "p-acc", "p-about"})
      EXPECT_EQ(shown(p), QString(p) == pane) << tab << " " << p;
  }
}

// With the keyboard alone, pane by pane: Tab stops on the pane's tab, then on every control of
// the pane top to bottom (a pill row once, on its choice); each stop has its role and a name a
// screen reader can say, and no button that shows is left out.
TEST_F(Fixture, EveryControlIsReachedByTabInLayoutOrderWithANameAndARole) {
  using R = QAccessible::Role;
  // Short names for the accessible roles the walk expects.
  const R Tab = R::PageTab, Check = R::CheckBox, Radio = R::RadioButton, Button = R::Button;
  struct Stop {
    const char* id;
    R role;
    const char* name;
  };
  struct Pane {
    const char* id;
    std::vector<Stop> stops;
  };
  const Pane panes[] = {
      {"p-pet",
       {{"tab-pet", Tab, "宠物"},
        {"size/中", Radio, "中"},
        {"sw-roam", Check, "让它到处走"},
        {"sw-busy", Check, "全屏或演示时躲到边上"},
        {"sw-perch", Check, "站到窗口上"},
        {"sw-visitors", Check, "来访的宠物走进屏幕"},
        {"sw-need", Check, "饿了、困了时来找我"},
        {"sw-autostart", Check, "开机时自动出现"},
        {"sw-autoupdate", Check, "自动更新"}}},
      // Categories the account does not offer are disabled and skipped.
      {"p-notice",
       {{"tab-notice", Tab, "提醒"},
        {"level/摘要", Radio, "摘要"},
        {"cat-chat", Check, "聊天消息"},
        {"cat-order", Check, "订单与服务"},
        {"cat-risk", Check, "风险与定位提醒"},
        {"cat-health", Check, "健康提醒"},
        {"sw-quiet", Check, "定时勿扰"},
        {"sw-lock", Check, "锁屏时不显示气泡"},
        {"sw-mute", Check, "电脑在用时手机不响"},
        {"sw-receive", Check, "接待好友的宠物来串门"}}},
      {"p-acc", {{"tab-acc", Tab, "账号"}, {"unbind", Button, "解除绑定"}}},
      {"p-about", {{"tab-about", Tab, "关于"}, {"check-update", Button, "检查更新"}}},
  };
  open();
  for (const Pane& pane : panes) {
    SCOPED_TRACE(pane.id);
    page->showPane(pane.id);
    // The walk is taken afresh for each pane, since only the shown pane's controls can be reached.
    const std::vector<test::AccessStop> walk = test::tabWalk(win.get());
    QStringList want;
    for (const Stop& s : pane.stops) want << QString::fromUtf8(s.id);
    // The ids must match in order before the loop below indexes both lists by the same i.
    ASSERT_EQ(test::idsOf(walk), want);
    QPoint last(-1, -1);
    for (size_t i = 0; i < walk.size(); ++i) {
      SCOPED_TRACE(walk[i].id.toStdString());
      EXPECT_EQ(walk[i].role, pane.stops[i].role);
      EXPECT_EQ(walk[i].name, QString::fromUtf8(pane.stops[i].name));
      // Reading order in the pane: each control below the last, or beside it on its line.
      if (i == 0) {
        EXPECT_TRUE(walk[i].checked) << "the pane's own tab, selected";
        continue;
      }
      const QPoint at = walk[i].widget->mapTo(win.get(), QPoint(0, 0));
      // The stop must be strictly below the previous one, or on the same row and to its right. For
      // example, a stop at (40,120) after one at (200,80) passes, but one at (10,80) after
      // (200,80) fails.
      EXPECT_TRUE(at.y() > last.y() || (at.y() == last.y() && at.x() > last.x()));
      last = at;
    }
    // Every pill of a row is reached through its chosen one; every other button is a stop.
    for (QWidget* b : test::shownButtons(child(pane.id))) {
      // A button without an object name is taken as a pill and named by its row. Pill rows are
      // listed as row/choice, so such a button passes when exactly one entry carries that prefix.
      const QString id =
          b->objectName().isEmpty() ? b->parentWidget()->objectName() : b->objectName();
      EXPECT_TRUE(want.contains(id) || want.filter(id + "/").size() == 1) << id.toStdString();
    }
  }
}

TEST_F(Fixture, TheKeyboardWalksTheTabsAndFlipsSwitchesAndPressesButtons) {
  open();
  const std::vector<test::AccessStop> walk = test::tabWalk(win.get());
  ASSERT_FALSE(walk.empty());
  // The walk's first stop is the current pane's tab; the arrow keys move between tabs from there.
  QWidget* tab = walk.front().widget;
  tab->setFocus();
  // Down the tabs: each pane shows as its tab is reached.
  QTest::keyClick(tab, Qt::Key_Down);
  EXPECT_EQ(page->currentPane(), "p-notice");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(page->currentPane(), "p-acc");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_EQ(page->currentPane(), "p-notice");
  // Focus follows the arrow keys onto the tab, not just the shown pane.
  EXPECT_TRUE(child<QPushButton>("tab-notice")->hasFocus());

  // Space and Enter flip a switch as a click would: the change is sent each time.
  sw("sw-lock")->setFocus();
  // sw-lock starts on from the sample session. Space turns it off and Return turns it back on,
  // giving two requests in total.
  QTest::keyClick(sw("sw-lock"), Qt::Key_Space);
  loop.flush();
  EXPECT_FALSE(sw("sw-lock")->isOn());
  QTest::keyClick(sw("sw-lock"), Qt::Key_Return);
  loop.flush();
  EXPECT_TRUE(sw("sw-lock")->isOn());
  EXPECT_EQ(bodies("settings").size(), 2u);

  // Enter presses a button.
  page->showPane("p-about");
  bridge.answer("update_check", QJsonValue());
  child("check-update")->setFocus();
  // Keypad Enter is sent with the keypad modifier, as a real keypad produces it.
  QTest::keyClick(child("check-update"), Qt::Key_Enter, Qt::KeypadModifier);
  loop.flush();
  EXPECT_EQ(bridge.callsOf("update_check").size(), 1u);
  EXPECT_EQ(text("update-text"), "已是最新版本");
}

TEST_F(Fixture, UnboundHidesTheNoticePaneAndOffersToBind) {
  bound = false;
  open();
  // While unbound, the notice pane's body is hidden and no session request is made at all.
  EXPECT_FALSE(shown("notice-pane-body"));
  EXPECT_FALSE(shown("acc-bound"));
  EXPECT_TRUE(shown("acc-unbound"));
  EXPECT_EQ(child<QPushButton>("bind-now")->text(), "扫码绑定");
  EXPECT_TRUE(bodies("session").empty());
  // session() is empty while unbound.
  EXPECT_EQ(page->session(), std::nullopt);
  click("bind-now");
  // Binding goes through the native open_window command with the bind label.
  EXPECT_EQ(bridge.callsOf("open_window").at(0).args, QJsonObject({{"label", "bind"}}));
}

TEST_F(Fixture, BoundShowsTheAccountAndItsNoticePreferences) {
  // The bind date is shown in local time, so the zone is pinned to keep acc-meta stable.
  test::ScopedTz tz("Asia/Shanghai");
  open();
  EXPECT_TRUE(shown("notice-pane-body"));
  EXPECT_TRUE(shown("acc-bound"));
  EXPECT_FALSE(shown("acc-unbound"));
  EXPECT_EQ(text("acc-name"), "小明");
  EXPECT_EQ(text("acc-meta"), "绑定于 2026/11/8 · 这台电脑：DESKTOP-01");
  EXPECT_EQ(text("acc-device"), "DESKTOP-01");
  EXPECT_EQ(child<QPushButton>("unbind")->text(), "解除绑定");
  EXPECT_EQ(child<views::Pills>("level")->value(), "summary");
  // Listed categories follow the device; the others stay off and take no clicks.
  EXPECT_TRUE(sw("cat-chat")->isOn());
  EXPECT_FALSE(sw("cat-order")->isOn());
  EXPECT_TRUE(sw("cat-risk")->isOn());
  EXPECT_FALSE(sw("cat-health")->isOn());  // listed, not set on the device
  EXPECT_FALSE(sw("cat-social")->isOn());  // set on the device, not offered
  EXPECT_FALSE(sw("cat-social")->isEnabled());
  // A disabled switch ignores the click: it stays off and no patch is sent.
  click("cat-social");
  EXPECT_FALSE(sw("cat-social")->isOn());
  EXPECT_TRUE(bodies("settings").empty());
  // A category offered without a switch here gets none.
  EXPECT_EQ(win->findChild<QWidget*>("cat-travel"), nullptr);

  EXPECT_FALSE(sw("sw-quiet")->isOn());
  EXPECT_EQ(text("quiet-range"), "22:30 – 07:00，宠物睡觉，提醒攒着");
  EXPECT_TRUE(sw("sw-lock")->isOn());
  EXPECT_TRUE(sw("sw-mute")->isOn());  // absent counts as on
  EXPECT_FALSE(sw("sw-receive")->isOn());
  EXPECT_FALSE(shown("notice-error"));
}

TEST_F(Fixture, DatesAreYearMonthDayWithoutLeadingZerosInLocalTime) {
  test::ScopedTz tz("Asia/Shanghai");
  EXPECT_EQ(settings::zhDate(test::kBoundAt), "2026/11/8");
  EXPECT_EQ(settings::zhDate(1767196800), "2026/1/1");  // 2025-12-31 16:00 UTC
  // The inner zone overrides the outer one, and the same instant falls a day earlier, so zhDate
  // works in local time rather than UTC.
  test::ScopedTz ny("America/New_York");
  EXPECT_EQ(settings::zhDate(1767196800), "2025/12/31");
}

TEST_F(Fixture, EachChangeSendsItsOwnPatchAndTellsThePetOnSuccess) {
  open();
  click("tab-notice");
  struct Case {
    std::function<void()> act;
    QJsonObject patch;
  };
  // Each change sends only the field it changed, with categories nested one level down, never the
  // whole preference set.
  const std::vector<Case> cases = {
      {[&] { pick("level", "full"); }, {{"level", "full"}}},
      {[&] { click("cat-chat"); }, {{"categories", QJsonObject{{"chat", false}}}}},
      {[&] { click("cat-health"); }, {{"categories", QJsonObject{{"health", true}}}}},
      {[&] { click("sw-lock"); }, {{"lock_hide", false}}},
      {[&] { click("sw-mute"); }, {{"mute_phone", false}}},
      {[&] { click("sw-receive"); }, {{"receive_visits", true}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    cases[i].act();
    const auto sent = bodies("settings");
    // The counts grow by one per case, so each action sent exactly one request and raised exactly
    // one change event.
    ASSERT_EQ(sent.size(), i + 1);
    EXPECT_EQ(sent.back(), cases[i].patch) << i;
    EXPECT_EQ(events("desktop-settings-changed").size(), i + 1);
  }
}

TEST_F(Fixture, QuietFlipSendsTheLoadedHoursWithTheNewState) {
  open();
  click("sw-quiet");
  // The flip sends quiet in full: the new enabled state together with the hours from the loaded
  // session.
  EXPECT_EQ(bodies("settings").at(0),
            QJsonObject(
                {{"quiet", QJsonObject{{"enabled", true}, {"start", "22:30"}, {"end", "07:00"}}}}));
  // The device the service answered replaces the loaded one: its hours travel next time.
  QJsonObject device = test::sampleSession().value("device").toObject();
  QJsonObject prefs = device.value("prefs").toObject();
  prefs["quiet"] = QJsonObject{{"enabled", false}, {"start", "21:00"}, {"end", "06:30"}};
  device["prefs"] = prefs;
  // From here on the service answers with different hours. The second click's answer replaces the
  // loaded device, so the third request, index 2, carries the new hours.
  serve("settings", device);
  click("sw-quiet");
  click("sw-quiet");
  EXPECT_EQ(bodies("settings").at(2),
            QJsonObject(
                {{"quiet", QJsonObject{{"enabled", true}, {"start", "21:00"}, {"end", "06:30"}}}}));
  // The session held by the page reflects the service's answer as well.
  EXPECT_EQ(page->session()->device.prefs.quiet.start, "21:00");
}

TEST_F(Fixture, AFailedChangeKeepsTheUsersStateAndShowsTheMessage) {
  open();
  refuse("settings", "设置太频繁了，请稍后再试");
  click("sw-lock");
  // The switch keeps the user's choice, off, even though the save failed.
  EXPECT_FALSE(sw("sw-lock")->isOn());
  EXPECT_TRUE(shown("notice-error"));
  EXPECT_EQ(text("notice-error"), "设置太频繁了，请稍后再试");
  EXPECT_TRUE(events("desktop-settings-changed").empty());
  // The note stays until another failure replaces it.
  serve("settings", test::sampleSession().value("device"));
  // A successful save leaves the earlier message in place.
  click("sw-mute");
  EXPECT_EQ(text("notice-error"), "设置太频繁了，请稍后再试");
  // A cut connection gives the network message, which replaces the earlier one, and the pick
  // itself still shows.
  cut("settings");
  pick("level", "alert");
  EXPECT_EQ(child<views::Pills>("level")->value(), "alert");
  EXPECT_EQ(text("notice-error"), "网络不太好，稍后再试");
}

TEST_F(Fixture, AnUnreadableSessionKeepsWhatWasShown) {
  open();
  // A failed re-read on show leaves the loaded account and the enabled controls as they were.
  cut("session");
  emitEvent("settings-window-shown");
  EXPECT_EQ(text("acc-name"), "小明");
  EXPECT_TRUE(sw("sw-lock")->isEnabled());
  // And a first read that fails leaves the notice controls disabled: nothing is sent against
  // preferences never seen.
  open();
  EXPECT_TRUE(shown("notice-pane-body"));
  EXPECT_FALSE(sw("sw-quiet")->isEnabled());
  EXPECT_FALSE(child<views::Pills>("level")->isEnabled());
}

TEST_F(Fixture, ShownAndBoundEventsReloadTheAccount) {
  bound = false;
  open();
  EXPECT_TRUE(shown("acc-unbound"));
  bound = true;
  // desktop-bound reloads the account without the window being shown again.
  emitEvent("desktop-bound");
  EXPECT_TRUE(shown("acc-bound"));
  EXPECT_TRUE(shown("notice-pane-body"));
  EXPECT_EQ(text("acc-name"), "小明");
  QJsonObject renamed = test::sampleSession();
  renamed["user"] = QJsonObject{{"nickname", "小红"}};
  serve("session", renamed);
  bridge.answer("autostart_get", false);
  emitEvent("settings-window-shown");
  EXPECT_EQ(text("acc-name"), "小红");
  // Start at login is asked again: the bind window may have set it meanwhile.
  EXPECT_FALSE(sw("sw-autostart")->isOn());
}

TEST_F(Fixture, UnbindAsksFirstAndOnYesLogsOutAndTellsEveryWindow) {
  open();
  // Clicking unbind only asks; nothing happens until reply is called.
  click("unbind");
  ASSERT_EQ(confirm.texts.size(), 1);
  EXPECT_EQ(confirm.texts[0],
            "解除后这台电脑不再收到提醒，宠物换回模板宠物；可随时重新扫码。确定解除吗？");
  // On no, there is no logout request, the token is left alone, no event is sent and the account
  // stays shown.
  confirm.reply(false);
  loop.flush();
  EXPECT_TRUE(bodies("logout").empty());
  EXPECT_TRUE(bridge.callsOf("token_clear").empty());
  EXPECT_TRUE(events("desktop-session-revoked").empty());
  EXPECT_TRUE(shown("acc-bound"));

  click("unbind");
  // On yes, a logout request is sent, the token is cleared, a revoke event with reason logout goes
  // out, and the page switches to unbound.
  confirm.reply(true);
  loop.flush();
  EXPECT_EQ(bodies("logout").size(), 1u);
  EXPECT_EQ(bridge.callsOf("token_clear").size(), 1u);
  EXPECT_EQ(events("desktop-session-revoked"),
            std::vector<QJsonValue>(
                {QJsonObject{{"reason", "logout"}, {"reason_text", "已在这台电脑上解除绑定"}}}));
  EXPECT_TRUE(shown("acc-unbound"));
  EXPECT_FALSE(shown("acc-bound"));
  EXPECT_FALSE(shown("notice-pane-body"));
  EXPECT_EQ(page->session(), std::nullopt);
}

TEST_F(Fixture, AFailedLogoutStillUnbinds) {
  open();
  // With logout cut, the local unbind still goes ahead.
  cut("logout");
  click("unbind");
  confirm.reply(true);
  loop.flush();
  EXPECT_EQ(events("desktop-session-revoked").size(), 1u);
  EXPECT_TRUE(shown("acc-unbound"));
}

TEST_F(Fixture, VersionFromTheSystemOrTheFirstText) {
  open();
  EXPECT_EQ(text("version"), "Kivomi 桌面宠物 1.0.0");
  EXPECT_EQ(text("update-text"), "启动后和每 6 小时自动检查，有新版本宠物会告诉你");
  // With system_info refused, the version label falls back to the product text with no number.
  bridge.refuse("system_info", "读不到");
  open();
  EXPECT_EQ(text("version"), "Kivomi 桌面宠物");
}

TEST_F(Fixture, CheckAnswersAreShown) {
  struct Case {
    const char* name;
    CallResult answer;
    const char* text;
    const char* button;
  };
  const std::vector<Case> cases = {
      {"newest", {true, QJsonValue(), {}}, "已是最新版本", "检查更新"},
      {"failed", {false, {}, "manifest 404"}, "暂时无法检查更新", "检查更新"},
      {"with notes",
       {true,
        QJsonObject{{"version", "1.2.0"}, {"notes", "修复了一些问题"}, {"current", "1.0.0"}},
        {}},
       "有新版本 1.2.0：修复了一些问题",
       "更新并重启"},
      {"without notes",
       {true, QJsonObject{{"version", "1.2.0"}, {"notes", ""}, {"current", "1.0.0"}}, {}},
       "有新版本 1.2.0",
       "更新并重启"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Captures c by reference and installs a new handler for each case. open() then builds a fresh
    // page, so earlier results do not carry over.
    bridge.on("update_check", [&c](const QJsonObject&) { return c.answer; });
    open();
    click("check-update");
    EXPECT_EQ(text("update-text"), QString::fromUtf8(c.text));
    // A found update turns the button into install; no update, or a failed check, leaves it as
    // check.
    EXPECT_EQ(child<QPushButton>("check-update")->text(), QString::fromUtf8(c.button));
  }
}

TEST_F(Fixture, AKnownUpdateInstallsOnTheNextClickWithTheButtonDisabled) {
  bridge.answer("update_check", QJsonObject{{"version", "1.2.0"}, {"current", "1.0.0"}});
  bridge.refuse("update_install", "签名不对");
  open();
  click("check-update");
  auto* button = child<QPushButton>("check-update");
  // The second click installs instead of checking again, because the first check already found
  // 1.2.0.
  button->click();
  // Before the answer: disabled, and downloading.
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(text("update-text"), "正在下载 1.2.0，完成后自动重启…");
  EXPECT_EQ(bridge.callsOf("update_install").size(), 1u);
  EXPECT_EQ(bridge.callsOf("update_check").size(), 1u);
  // The loop has not been flushed, so the install answer has not arrived yet and the disabled
  // button ignores this click.
  button->click();  // disabled: nothing
  loop.flush();
  EXPECT_EQ(bridge.callsOf("update_install").size(), 1u);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(text("update-text"), "更新失败，请稍后再试");
  // Still known: the next click tries again.
  bridge.answer("update_install", "已是最新版本");
  click("check-update");
  EXPECT_EQ(bridge.callsOf("update_install").size(), 2u);
  EXPECT_EQ(text("update-text"), "已是最新版本");
}

TEST_F(Fixture, TheTraysCheckOpensAboutAndChecks) {
  bridge.answer("update_check", QJsonValue());
  open();
  // The tray opens the window first, then asks.
  emitEvent("settings-window-shown");
  // check-update switches to the about pane and runs a check.
  emitEvent("check-update");
  EXPECT_EQ(page->currentPane(), "p-about");
  EXPECT_TRUE(shown("p-about"));
  EXPECT_EQ(bridge.callsOf("update_check").size(), 1u);
  EXPECT_EQ(text("update-text"), "已是最新版本");
}

TEST_F(Fixture, TheUpdatersOfferTurnsTheButtonIntoInstall) {
  open();
  emitEvent("update-available",
            QJsonObject{{"version", "1.3.0"}, {"notes", "更稳定"}, {"current", "1.0.0"}});
  EXPECT_EQ(text("update-text"), "有新版本 1.3.0");
  EXPECT_EQ(child<QPushButton>("check-update")->text(), "更新并重启");
  // A payload that is not an object is ignored, and the earlier offer remains.
  emitEvent("update-available", QJsonValue("not a record"));
  EXPECT_EQ(text("update-text"), "有新版本 1.3.0");
  click("check-update");
  // The updater's offer is enough: the click installs without checking first.
  EXPECT_TRUE(bridge.callsOf("update_check").empty());
  EXPECT_EQ(bridge.callsOf("update_install").size(), 1u);
}

TEST_F(Fixture, ServiceTextsStayPlainText) {
  QJsonObject s = test::sampleSession();
  // Markup in a nickname must appear literally, and every label fed from the service is set to
  // plain text.
  s["user"] = QJsonObject{{"nickname", "<b>小明</b>"}};
  serve("session", s);
  open();
  EXPECT_EQ(text("acc-name"), "<b>小明</b>");
  for (const char* name : {"acc-name", "acc-meta", "acc-device", "notice-error", "update-text"})
    EXPECT_EQ(child<QLabel>(name)->textFormat(), Qt::PlainText) << name;
}

// Until the window is first opened it costs nothing: no widgets, no requests. An update
// announced meanwhile is on the page when it opens.
TEST_F(Fixture, AWindowNobodyOpenedHoldsNoPageYet) {
  // Built by hand instead of through open(), so no shown event is sent before the checks.
  win = std::make_unique<QWidget>();
  page = std::make_unique<SettingsWindow>(
      win.get(), native, loop, [] { return 0.5; }, prefsFile, confirm);
  emitEvent("update-available", QJsonObject{{"version", "1.3.0"}, {"current", "1.0.0"}});
  emitEvent("desktop-bound");
  // The host has no child widgets and no native call has been made, even after events that would
  // reload a built page.
  EXPECT_TRUE(win->findChildren<QWidget*>().isEmpty());
  EXPECT_TRUE(bridge.callsOf("api_call").empty());
  EXPECT_TRUE(bridge.callsOf("system_info").empty());
  EXPECT_TRUE(bridge.callsOf("autostart_get").empty());

  emitEvent("settings-window-shown");
  EXPECT_EQ(page->currentPane(), "p-pet");
  EXPECT_EQ(text("update-text"), "有新版本 1.3.0");
  EXPECT_EQ(child<QPushButton>("check-update")->text(), "更新并重启");
  // The first shown event reads autostart and the session once each, and the update offer
  // announced earlier appears on the page.
  EXPECT_EQ(bridge.callsOf("autostart_get").size(), 1u) << "read once, not twice";
  EXPECT_EQ(bodies("session").size(), 1u);
}

TEST_F(Fixture, WithoutAHostWindowThePageStillRuns) {
  // With a null host there is no shown event, yet after one flush the page holds a session.
  SettingsWindow unseen(
      nullptr, native, loop, [] { return 0.5; }, prefsFile, confirm);
  loop.flush();
  EXPECT_TRUE(unseen.session().has_value());
}

TEST(MessageBoxConfirm, AsksWithoutANestedLoopAndAnswersYesOrNo) {
  QWidget parent;
  views::MessageBoxConfirm confirm(&parent);
  const std::pair<QMessageBox::StandardButton, bool> cases[] = {{QMessageBox::Yes, true},
                                                                {QMessageBox::No, false}};
  for (const auto& [button, yes] : cases) {
    // Reset for each case, so a stale answer cannot pass.
    std::optional<bool> answer;
    confirm.ask("解除绑定", "确定解除吗？", [&](bool y) { answer = y; });
    QMessageBox* box = parent.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "确定解除吗？");
    EXPECT_EQ(box->button(QMessageBox::Yes)->text(), "是");
    EXPECT_EQ(box->button(QMessageBox::No)->text(), "否");
    EXPECT_FALSE(answer.has_value());  // asked, not yet answered
    box->button(button)->click();
    EXPECT_EQ(answer, yes);
    // Processes deferred deletions before the next case looks up the box with findChild.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
