// Pictures of the settings window at its real size, one per pane, bound with a session, and
// the account pane unbound; kept in KV_SHOT_DIR for looking at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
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

// The keyboard's ring on a tab, a pill, a switch on and off, and a button: blue, around the
// focused control only.
TEST_F(SettingsShots, KeyboardRings) {
  open();
  win->show();
  QApplication::setActiveWindow(win.get());
  const auto ringNear = [](const QImage& img, QWidget* w, QWidget* root) {
    const QRect r = QRect(w->mapTo(root, QPoint()), w->size()).adjusted(-1, -1, 1, 1);
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
      for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
        n += (img.pixel(x, y) & 0xffffff) == 0x3f7fd0;
    return n;
  };
  struct Case {
    const char* name;
    const char* pane;
    std::function<QWidget*()> control;
  };
  const std::vector<Case> cases = {
      {"tab", "p-pet", [&] { return child("tab-pet"); }},
      {"pill", "p-pet", [&] { return child<views::Pills>("size")->choice("medium"); }},
      {"switch-on", "p-pet", [&] { return child("sw-roam"); }},
      {"switch-off", "p-notice", [&] { return child("cat-order"); }},
      {"button", "p-about", [&] { return child("check-update"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->showPane(c.pane);
    QWidget* w = c.control();
    w->setFocus(Qt::TabFocusReason);
    const QString path = shot(QStringLiteral("focus-") + c.name);
    const QImage img(path);
    EXPECT_GT(ringNear(img, w, win.get()), 20);
    // Nothing else carries it: the tab column, say, while a pane's control has the focus.
    if (QString(c.name) != "tab") EXPECT_EQ(ringNear(img, child("tab-pet"), win.get()), 0);
  }
}

}  // namespace
