// The pet's card with the keyboard alone: the menu the user opened takes the keyboard, Tab
// walks its cross and items, Enter or Space picks, Escape closes, and the keyboard goes back
// when the card closes. What shows by itself never takes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "tests/pet_care/care_fixture.h"
#include "tests/support/access_walk.h"

namespace kv::test {
namespace {

class CareKeyboard : public CareFixture {
 public:
  size_t asked() const { return bridge.callsOf("pet_focus").size(); }
  size_t givenBack() const { return bridge.callsOf("pet_unfocus").size(); }
  // What pet_focus does to the real window (tests/windows/x11_windows_test): it becomes active.
  void activate() { QApplication::setActiveWindow(&window); }
  QWidget* focus() const { return QApplication::focusWidget(); }
  void key(Qt::Key k) {
    ASSERT_TRUE(focus());
    QTest::keyClick(focus(), k);
    settleCalls();
  }
  void focusItem(const QString& name) {
    QWidget* w = item(name);
    ASSERT_TRUE(w) << name.toStdString();
    w->setFocus(Qt::TabFocusReason);
  }
};

TEST_F(CareKeyboard, TheMenuTakesTheKeyboardTabWalksItAndEnterPicks) {
  boot();
  activate();
  rightClick();
  EXPECT_EQ(asked(), 1u);
  ASSERT_EQ(focus(), views().cardView()) << "on the card itself: no ring until Tab";
  QAccessibleInterface* card = QAccessible::queryAccessibleInterface(views().cardView());
  EXPECT_EQ(card->role(), QAccessible::Dialog);
  EXPECT_EQ(card->text(QAccessible::Name), "团子");

  // Tab goes along the header's cross and the items in the grid's order, and comes round.
  QStringList names;
  for (int i = 0; i < 8; ++i) {
    key(Qt::Key_Tab);
    const AccessStop stop = accessStop(focus());
    EXPECT_EQ(stop.role, QAccessible::Button) << stop.name.toStdString();
    EXPECT_TRUE(views().cardView()->isAncestorOf(stop.widget));
    names << stop.name;
  }
  EXPECT_EQ(names, (QStringList{"关闭", "摸摸", "喂一口", "扔个球", "设置", "去串门…",
                                "让它安静 1 小时", "关闭"}));
  key(Qt::Key_Backtab);
  EXPECT_EQ(accessStop(focus()).name, "让它安静 1 小时");

  // Enter picks: the card closes and hands the keyboard back one turn later.
  focusItem("feed");
  key(Qt::Key_Return);
  EXPECT_FALSE(views().cardShown());
  ASSERT_EQ(acts().size(), 1u);
  EXPECT_EQ(lastActBody().value("action").toString(), "feed");
  loop.advance(0);
  EXPECT_EQ(givenBack(), 1u);
  EXPECT_EQ(asked(), 1u);

  // Space picks as well, and a screen reader's press action does the same.
  rightClick();
  focusItem("pet");
  key(Qt::Key_Space);
  EXPECT_EQ(playKey(), "pet");
  EXPECT_FALSE(views().cardShown());
  rightClick();
  QAccessibleInterface* ball = QAccessible::queryAccessibleInterface(item("ball"));
  ASSERT_TRUE(ball->actionInterface());
  EXPECT_TRUE(
      ball->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  ball->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  settleCalls();
  EXPECT_FALSE(views().cardShown());
  EXPECT_EQ(s().mode, PetMode::fetch);
}

TEST_F(CareKeyboard, EscapeClosesTheCardAndAnItemThatOpensAnotherCardKeepsTheKeyboard) {
  boot();
  activate();
  rightClick();
  key(Qt::Key_Tab);
  key(Qt::Key_Escape);
  EXPECT_FALSE(views().cardShown());
  loop.advance(0);
  EXPECT_EQ(givenBack(), 1u);

  // "去串门…" closes the menu and opens the friends card in the same turn: the keyboard stays,
  // on the new card, and Escape presses its cross.
  serve("trip/friends", QJsonObject{{"remaining", 5}, {"minutes", 10}, {"friends", QJsonArray{}}});
  rightClick();
  EXPECT_EQ(asked(), 2u);
  focusItem("trip");
  key(Qt::Key_Enter);
  loop.advance(0);
  ASSERT_TRUE(views().cardContent());
  EXPECT_EQ(views().cardContent()->kind(), ViewKind::tripCard);
  EXPECT_EQ(focus(), views().cardView());
  EXPECT_EQ(givenBack(), 1u);
  EXPECT_EQ(asked(), 2u);
  key(Qt::Key_Escape);
  EXPECT_FALSE(views().cardShown());
  loop.advance(0);
  EXPECT_EQ(givenBack(), 2u);
}

TEST_F(CareKeyboard, OnlyWhatTheUserOpensTakesTheKeyboard) {
  boot();
  activate();
  // Asked for from the tray: the notice card takes it (the one way there without a pointer).
  bridge.emitEvent("tray", QJsonValue(QStringLiteral("notices")));
  settleCalls();
  ASSERT_TRUE(views().cardShown());
  EXPECT_EQ(views().cardContent()->kind(), ViewKind::noticeCard);
  EXPECT_EQ(asked(), 1u);
  EXPECT_EQ(focus(), views().cardView());
  key(Qt::Key_Escape);
  loop.advance(0);
  EXPECT_EQ(givenBack(), 1u);

  // By itself: a hint, a notice bubble, and the forced update's card, which has no cross and
  // so stays on Escape.
  views().showHint(QStringLiteral("嗯……醒啦"), 2000);
  Notice n;
  n.id = "n1";
  n.ids = {"n1"};
  n.text = "小明";
  n.category = "chat";
  n.count = 1;
  views().showBubble({n});
  parts->update.offerUpdate(UpdateInfo{"9.0.0", "必要的修复", "1.0.0"}, true);
  settleCalls();
  ASSERT_TRUE(views().cardShown());
  EXPECT_EQ(asked(), 1u);
  views().cardView()->setFocus();
  key(Qt::Key_Escape);
  EXPECT_TRUE(views().cardShown());
}

}  // namespace
}  // namespace kv::test
