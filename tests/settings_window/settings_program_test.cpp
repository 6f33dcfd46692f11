// The settings window as the program assembles it, on the X server: the tray's "设置…" and
// "检查更新", the second launch while bound, and the window keeping its size.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>

#include "app/pet_process.h"
#include "tests/settings_window/settings_fixture.h"
#include "tests/support/qt_helpers.h"

using namespace kv;

namespace {

using test::pump;

TEST(SettingsProgram, TrayItemsAndASecondLaunchOpenTheWindowThatTheProgramBuilt) {
  ManualLoop loop;
  Host host(loop);
  host.createWindows();
  bool bound = false;
  int checks = 0;
  // The credential store and the service, scripted: the rest is the program's own.
  host.bridge().add(cmd::kTokenGet, {}, [&](const QJsonObject&, const Reply& r) {
    r.ok(bound ? QJsonValue(QString(64, 'a')) : QJsonValue());
  });
  host.bridge().add(cmd::kApiCall, {}, [](const QJsonObject& a, const Reply& r) {
    const bool session = a.value("path").toString().endsWith("/session");
    const QJsonObject env{{"code", 1},
                          {"data", session ? QJsonValue(test::sampleSession()) : QJsonValue()}};
    r.ok(toJson(ApiReply{200, QString::fromUtf8(QJsonDocument(env).toJson())}));
  });
  host.bridge().add(cmd::kUpdateCheck, {}, [&](const QJsonObject&, const Reply& r) {
    ++checks;
    r.ok(QJsonValue());
  });
  host.setup();
  PetProcess process(host, loop);
  process.parts.boot();
  QWidget* win = host.window(labels::kSettings);
  pump(loop, 300);
  ASSERT_NE(win, nullptr);
  EXPECT_FALSE(win->isVisible());
  auto label = [&](const char* name) { return win->findChild<QLabel*>(name)->text(); };
  auto visible = [&](const char* name) { return win->findChild<QWidget*>(name)->isVisible(); };

  host.tray().activate("settings");
  pump(loop, 300);
  ASSERT_TRUE(win->isVisible());
  EXPECT_EQ(win->size(), QSize(640, 520));  // the content does not push it larger
  EXPECT_EQ(process.settings.currentPane(), "p-pet");
  // The running version follows the product name.
  EXPECT_TRUE(label("version").startsWith("Kivomi 桌面宠物 ")) << label("version").toStdString();
  EXPECT_GT(label("version").size(), 12);

  host.tray().activate("update");
  pump(loop, 300);
  EXPECT_EQ(process.settings.currentPane(), "p-about");
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(label("update-text"), "已是最新版本");

  // Bound, a second launch opens it and the account is read afresh.
  win->hide();
  bound = true;
  host.handleSecondLaunch();
  pump(loop, 300);
  ASSERT_TRUE(win->isVisible());
  process.settings.showPane("p-acc");
  pump(loop, 50);
  EXPECT_TRUE(visible("acc-bound"));
  EXPECT_EQ(label("acc-name"), "小明");
  EXPECT_EQ(win->size(), QSize(640, 520));
}

}  // namespace
