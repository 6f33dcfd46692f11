// The settings kit: the switch and its slide, the pills, the settings row.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "common/loop.h"
#include "ui/views/pills.h"
#include "ui/views/settings_row.h"
#include "ui/views/switch.h"
#include "ui/views/widget_helpers.h"

using namespace kv;
using namespace kv::views;

namespace {

// A switch reports only user clicks, never changes made from code. Its knob position runs from 0
// (off) to 1 (on) and moves over 150 ms on the given ManualLoop, so time passes only when the test
// calls advance().
TEST(Switch, IsAPillThatReportsOnlyClicksAndSlidesItsKnobIn150Ms) {
  ManualLoop loop;
  QWidget parent;
  Switch sw(&parent, loop, "sw-roam");
  EXPECT_EQ(sw.size(), QSize(36, 21));
  EXPECT_EQ(sw.objectName(), "sw-roam");
  QSignalSpy clicks(&sw, &Switch::clicked);

  // setOn() puts the knob at the end at once and sets the "on" class. Nothing is emitted, which is
  // why the spy still reads zero.
  sw.setOn(true);  // from code: at once, unreported
  EXPECT_EQ(sw.knobAt(), 1);
  EXPECT_EQ(classesOf(&sw), QStringList({"sw", "on"}));
  EXPECT_EQ(clicks.count(), 0);

  // click() flips the state and emits clicked with the new value. Here that is false, because the
  // switch was on.
  sw.click();
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks.at(0).at(0).toBool(), false);
  EXPECT_FALSE(sw.isOn());
  EXPECT_EQ(classesOf(&sw), QStringList({"sw"}));
  // The knob follows: part-way after 80 ms, home at 150 ms and still.
  loop.advance(80);
  EXPECT_GT(sw.knobAt(), 0.2);
  EXPECT_LT(sw.knobAt(), 0.8);
  // 80 + 80 = 160 ms is past the 150 ms slide, so the knob must sit exactly at 0. pending() of 0
  // shows the slide left no scheduled step in the loop.
  loop.advance(80);
  EXPECT_EQ(sw.knobAt(), 0);
  EXPECT_FALSE(sw.sliding());
  EXPECT_EQ(loop.pending(), 0u);

  // Turned round mid-way, it heads back from where it is.
  sw.click();
  // After 48 ms the knob is somewhere between 0 and 1. The reverse click must start from that
  // value rather than jump to an end, so 16 ms later it is below mid.
  loop.advance(48);
  const double mid = sw.knobAt();
  sw.click();
  loop.advance(16);
  EXPECT_LT(sw.knobAt(), mid);
  // 200 ms is more than a whole slide, so the knob ends at 0. Three user clicks were made, so
  // three reports.
  loop.advance(200);
  EXPECT_EQ(sw.knobAt(), 0);
  EXPECT_EQ(clicks.count(), 3);
}

// A switch destroyed while sliding must take its scheduled steps out of the loop. Otherwise the
// advance below would run a step on a freed object, and pending() would not be zero.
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
  // Showing the parent and making it the active window lets focus and key events reach the
  // widgets.
  parent.show();
  QApplication::setActiveWindow(&parent);

  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(sw);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::CheckBox);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("让它到处走"));
  EXPECT_TRUE(a->state().focusable);
  EXPECT_FALSE(a->state().checked);
  QSignalSpy flips(sw, &Switch::clicked);
  // Space acts as a click: one clicked report, and the accessible checked state follows the
  // switch.
  QTest::keyClick(sw, Qt::Key_Space);
  EXPECT_EQ(flips.count(), 1);
  EXPECT_TRUE(a->state().checked);

  // Each pill is its own widget, fetched by its value through choice(), and each is exposed as a
  // radio button.
  QAccessibleInterface* medium = QAccessible::queryAccessibleInterface(pills->choice("medium"));
  ASSERT_NE(medium, nullptr);
  EXPECT_EQ(medium->role(), QAccessible::RadioButton);
  EXPECT_EQ(medium->text(QAccessible::Name), QStringLiteral("中"));
  EXPECT_TRUE(medium->state().checked);
  QSignalSpy picked(pills, &Pills::picked);
  // Arrow keys act on the focused pill, so focus is placed before the key is sent.
  pills->choice("medium")->setFocus();
  QTest::keyClick(pills->choice("medium"), Qt::Key_Right);
  EXPECT_EQ(pills->value(), "large");
  EXPECT_TRUE(pills->choice("large")->hasFocus());
  // Two Left presses go large, then medium, then small. With the earlier Right, picked fires three
  // times, once per move.
  QTest::keyClick(pills->choice("large"), Qt::Key_Left);
  QTest::keyClick(pills->choice("medium"), Qt::Key_Left);
  EXPECT_EQ(pills->value(), "small");
  ASSERT_EQ(picked.count(), 3);
  EXPECT_EQ(picked.at(0).at(0).toString(), "large");
  // Only the chosen pill reads as checked, so leaving medium clears its checked state.
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(pills->choice("medium"))->state().checked);
}

// Enter presses what Space presses: a switch, a button, a clickable row. Tab enters a pill row
// once: on the chosen pill, or on the first while none is chosen.
TEST(SettingsKitAccess, EnterPressesAndTabEntersAPillRowOnItsChoice) {
  ManualLoop loop;
  QWidget parent;
  auto* pills = new Pills(&parent, "size", {{"小", "small"}, {"中", "medium"}, {"大", "large"}});
  auto* sw = new Switch(&parent, loop, "sw-roam");
  // The fourth argument becomes the object name, which the chain below reports as "check-update".
  QPushButton* b = button(&parent, "检查更新", "btn", "check-update");
  auto* row = new Row(&parent);
  // A pressable row takes Tab focus and gets this text as its accessible name. Its object name is
  // empty, so the chain reports the name instead.
  row->setPressable("摸摸");
  auto* lay = new QVBoxLayout(&parent);
  for (QWidget* w : std::initializer_list<QWidget*>{pills, sw, b, row}) lay->addWidget(w);
  parent.show();
  QApplication::setActiveWindow(&parent);

  // Walks the Tab order. It clears focus, tabs into the parent, then tabs on until focus wraps
  // back to the first stop. Each stop gives its object name, or its accessible name when that is
  // empty, or for a pill its "v" value. The cap of 10 stops a loop that never returns to the first
  // stop.
  auto chain = [&] {
    QStringList out;
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    QTest::keyClick(&parent, Qt::Key_Tab);
    QWidget* first = QApplication::focusWidget();
    for (QWidget* f = first; f && out.size() < 10;) {
      out << (f->objectName().isEmpty() ? f->accessibleName() : f->objectName());
      if (auto* p = qobject_cast<QPushButton*>(f); p && p->property("v").isValid())
        out.back() = p->property("v").toString();
      QTest::keyClick(f, Qt::Key_Tab);
      f = QApplication::focusWidget();
      if (f == first) break;
    }
    return out;
  };
  // With no pill chosen, only the first pill, "small", is a Tab stop; the other pills are skipped.
  EXPECT_EQ(chain(), QStringList({"small", "sw-roam", "check-update", "摸摸"}));
  // Once "large" is chosen, Tab enters the pill row on it instead of on "small".
  pills->setValue("large");
  EXPECT_EQ(chain(), QStringList({"large", "sw-roam", "check-update", "摸摸"}));

  QSignalSpy flips(sw, &Switch::clicked), presses(b, &QPushButton::clicked),
      rows(row, &Row::clicked);
  // Return and keypad Enter each flip the switch, making two flips. Ctrl+Return on the button does
  // not press it, so presses stays at one. Return and Space each press the row, making two.
  QTest::keyClick(sw, Qt::Key_Return);
  QTest::keyClick(sw, Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(b, Qt::Key_Return);
  QTest::keyClick(b, Qt::Key_Return, Qt::ControlModifier);  // not a press
  QTest::keyClick(row, Qt::Key_Return);
  QTest::keyClick(row, Qt::Key_Space);
  EXPECT_EQ(flips.count(), 2);
  EXPECT_EQ(presses.count(), 1);
  EXPECT_EQ(rows.count(), 2);
  QAccessibleInterface* r = QAccessible::queryAccessibleInterface(row);
  EXPECT_EQ(r->role(), QAccessible::Button);
  EXPECT_EQ(r->text(QAccessible::Name), "摸摸");
}

// setValue() marks the choice with the "on" class without emitting picked. A click emits picked,
// even on the pill that is already chosen.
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
  // An unknown value clears the choice: value() is empty and no pill keeps the "on" class.
  pills.setValue("huge");  // no such choice: none chosen
  EXPECT_EQ(pills.value(), "");
  EXPECT_EQ(classesOf(pills.choice("large")), QStringList({"pill"}));
}

// The second line is passed by pointer, and nullptr means no second line. The control is
// reparented into the row and laid out to the right of the title.
TEST(SettingsRow, TitleOptionalSecondLineAndTheControlAtTheRight) {
  QWidget parent;
  const QString sub = "<i>关掉后待在原地</i>";
  auto* control = new QPushButton("x");
  SettingsRow row(&parent, "让它到处走", &sub, control);
  // Resizing and showing the row runs its layout, so the geometry comparison below has real
  // positions.
  row.resize(400, 60);
  row.show();
  EXPECT_EQ(row.title()->text(), "让它到处走");
  EXPECT_EQ(row.sub()->text(), sub);
  // The second line is plain text, so the markup in sub is shown literally.
  EXPECT_EQ(row.sub()->textFormat(), Qt::PlainText);
  EXPECT_EQ(control->parentWidget(), &row);
  EXPECT_GT(control->geometry().left(), row.title()->geometry().right());
  EXPECT_EQ(classesOf(&row), QStringList({"srow"}));
  SettingsRow bare(&parent, "隐私说明", nullptr, nullptr);
  EXPECT_EQ(bare.sub(), nullptr);
}

}  // namespace
