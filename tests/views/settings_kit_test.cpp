// The settings kit: the switch and its slide, the pills, the settings row.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "common/loop.h"
#include "ui/views/pills.h"
#include "ui/views/settings_row.h"
#include "ui/views/switch.h"
#include "ui/views/widget_helpers.h"

using namespace kv;
using namespace kv::views;

namespace {

TEST(Switch, IsAPillThatReportsOnlyClicksAndSlidesItsKnobIn150Ms) {
  ManualLoop loop;
  QWidget parent;
  Switch sw(&parent, loop, "sw-roam");
  EXPECT_EQ(sw.size(), QSize(36, 21));
  EXPECT_EQ(sw.objectName(), "sw-roam");
  QSignalSpy clicks(&sw, &Switch::clicked);

  sw.setOn(true);  // from code: at once, unreported
  EXPECT_EQ(sw.knobAt(), 1);
  EXPECT_EQ(classesOf(&sw), QStringList({"sw", "on"}));
  EXPECT_EQ(clicks.count(), 0);

  sw.click();
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks.at(0).at(0).toBool(), false);
  EXPECT_FALSE(sw.isOn());
  EXPECT_EQ(classesOf(&sw), QStringList({"sw"}));
  // The knob follows: part-way after 80 ms, home at 150 ms and still.
  loop.advance(80);
  EXPECT_GT(sw.knobAt(), 0.2);
  EXPECT_LT(sw.knobAt(), 0.8);
  loop.advance(80);
  EXPECT_EQ(sw.knobAt(), 0);
  EXPECT_FALSE(sw.sliding());
  EXPECT_EQ(loop.pending(), 0u);

  // Turned round mid-way, it heads back from where it is.
  sw.click();
  loop.advance(48);
  const double mid = sw.knobAt();
  sw.click();
  loop.advance(16);
  EXPECT_LT(sw.knobAt(), mid);
  loop.advance(200);
  EXPECT_EQ(sw.knobAt(), 0);
  EXPECT_EQ(clicks.count(), 3);
}

TEST(Switch, GoingAwayMidSlideLeavesNothingBehind) {
  ManualLoop loop;
  {
    Switch sw(nullptr, loop);
    sw.click();
    EXPECT_TRUE(sw.sliding());
  }
  loop.advance(200);  // would touch the gone switch
  EXPECT_EQ(loop.pending(), 0u);
}

// For the keyboard and screen readers: a switch is a check box that Space flips, pills are
// radio buttons that the arrow keys move along, choosing as they go.
TEST(SettingsKitAccess, SwitchAndPillsAnswerTheKeyboardAndScreenReaders) {
  ManualLoop loop;
  QWidget parent;
  auto* sw = new Switch(&parent, loop, "sw-roam");
  sw->setAccessibleName(QStringLiteral("让它到处走"));
  auto* pills = new Pills(&parent, "size", {{"小", "small"}, {"中", "medium"}, {"大", "large"}});
  pills->move(0, 40);
  pills->adjustSize();
  pills->setValue("medium");
  parent.resize(300, 100);
  parent.show();
  QApplication::setActiveWindow(&parent);

  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(sw);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::CheckBox);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("让它到处走"));
  EXPECT_TRUE(a->state().focusable);
  EXPECT_FALSE(a->state().checked);
  QSignalSpy flips(sw, &Switch::clicked);
  QTest::keyClick(sw, Qt::Key_Space);
  EXPECT_EQ(flips.count(), 1);
  EXPECT_TRUE(a->state().checked);

  QAccessibleInterface* medium = QAccessible::queryAccessibleInterface(pills->choice("medium"));
  ASSERT_NE(medium, nullptr);
  EXPECT_EQ(medium->role(), QAccessible::RadioButton);
  EXPECT_EQ(medium->text(QAccessible::Name), QStringLiteral("中"));
  EXPECT_TRUE(medium->state().checked);
  QSignalSpy picked(pills, &Pills::picked);
  pills->choice("medium")->setFocus();
  QTest::keyClick(pills->choice("medium"), Qt::Key_Right);
  EXPECT_EQ(pills->value(), "large");
  EXPECT_TRUE(pills->choice("large")->hasFocus());
  QTest::keyClick(pills->choice("large"), Qt::Key_Left);
  QTest::keyClick(pills->choice("medium"), Qt::Key_Left);
  EXPECT_EQ(pills->value(), "small");
  ASSERT_EQ(picked.count(), 3);
  EXPECT_EQ(picked.at(0).at(0).toString(), "large");
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(pills->choice("medium"))->state().checked);
}

TEST(Pills, EveryClickReportsItsValueAlsoTheChosenOne) {
  QWidget parent;
  Pills pills(&parent, "size", {{"小", "small"}, {"中", "medium"}, {"大", "large"}});
  QSignalSpy picked(&pills, &Pills::picked);
  pills.setValue("medium");
  EXPECT_EQ(picked.count(), 0);
  EXPECT_EQ(classesOf(pills.choice("medium")), QStringList({"pill", "on"}));
  EXPECT_EQ(classesOf(pills.choice("small")), QStringList({"pill"}));
  pills.choice("medium")->click();
  pills.choice("large")->click();
  ASSERT_EQ(picked.count(), 2);
  EXPECT_EQ(picked.at(0).at(0).toString(), "medium");
  EXPECT_EQ(picked.at(1).at(0).toString(), "large");
  EXPECT_EQ(pills.value(), "large");
  EXPECT_EQ(classesOf(pills.choice("medium")), QStringList({"pill"}));
  EXPECT_EQ(pills.choice("large")->property("v").toString(), "large");
  pills.setValue("huge");  // no such choice: none chosen
  EXPECT_EQ(pills.value(), "");
  EXPECT_EQ(classesOf(pills.choice("large")), QStringList({"pill"}));
}

TEST(SettingsRow, TitleOptionalSecondLineAndTheControlAtTheRight) {
  QWidget parent;
  const QString sub = "<i>关掉后待在原地</i>";
  auto* control = new QPushButton("x");
  SettingsRow row(&parent, "让它到处走", &sub, control);
  row.resize(400, 60);
  row.show();
  EXPECT_EQ(row.title()->text(), "让它到处走");
  EXPECT_EQ(row.sub()->text(), sub);
  EXPECT_EQ(row.sub()->textFormat(), Qt::PlainText);
  EXPECT_EQ(control->parentWidget(), &row);
  EXPECT_GT(control->geometry().left(), row.title()->geometry().right());
  EXPECT_EQ(classesOf(&row), QStringList({"srow"}));
  SettingsRow bare(&parent, "隐私说明", nullptr, nullptr);
  EXPECT_EQ(bare.sub(), nullptr);
}

}  // namespace
