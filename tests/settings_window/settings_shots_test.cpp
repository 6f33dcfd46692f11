// Pictures of the settings window at its real size, one per pane, bound with a session, and
// the account pane unbound; kept in KV_SHOT_DIR for looking at.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include "tests/settings_window/settings_fixture.h"
#include "tests/support/scoped_tz.h"

using namespace kv;

namespace {

class SettingsShots : public test::SettingsFixture {
 protected:
  // `settle`: the switches' knobs have finished sliding.
  QString shot(const QString& name, bool settle = true) {
    win->show();
    loop.advance(settle ? 300 : 0);
    QCoreApplication::processEvents();
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR", QDir::tempPath() + "/settings-shots");
    QDir().mkpath(dir);
    EXPECT_EQ(win->size(), QSize(640, 520)) << name.toStdString();
    const QString path = dir + "/settings-" + name + ".png";
    EXPECT_TRUE(win->grab().save(path)) << path.toStdString();
    return path;
  }
};

TEST_F(SettingsShots, EveryPane) {
  test::ScopedTz tz("Asia/Shanghai");
  open();
  win->setWindowTitle("桌面宠物设置");
  shot("pet");
  click("tab-notice");
  click("sw-quiet");
  refuse("settings", "设置太频繁了，请稍后再试");
  click("sw-lock");
  shot("notice");
  child<QScrollArea>("content")->verticalScrollBar()->setValue(10000);
  shot("notice-end");
  click("tab-acc");
  shot("account");
  emitEvent("update-available", QJsonObject{{"version", "1.3.0"}, {"current", "1.0.0"}});
  click("tab-about");
  shot("about");
  // The toggles half-way: the knob between its ends.
  click("tab-pet");
  child<QAbstractButton>("sw-roam")->click();
  loop.advance(70);
  shot("pet-sliding", false);
  loop.advance(200);
  bound = false;
  emitEvent("settings-window-shown");
  click("tab-acc");
  shot("account-unbound");
  click("tab-notice");
  shot("notice-unbound");
}

}  // namespace
