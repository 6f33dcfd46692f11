// Pictures of the menu, the need bubble and the ball, for a person to look at: written to
// $KV_SHOT_DIR (or the temporary folder) as care-*.png. The checks here are only that the
// pictures show what they should where they should.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>

#include "tests/pet_care/care_fixture.h"

namespace kv::test {
namespace {

class CareShots : public CareFixture {
 public:
  static constexpr QRgb kRing = 0x3f7fd0;  // the keyboard's focus ring
  QImage shot(const QString& name) {
    QCoreApplication::processEvents();
    const QImage img = window.grab().toImage();
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    img.save(dir + "/care-" + name + ".png");
    return img;
  }
  static bool hasColour(const QImage& img, const QRect& r, QRgb want) {
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
      for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
        if ((img.pixel(x, y) & 0xffffff) == (want & 0xffffff)) return true;
    return false;
  }
};

TEST_F(CareShots, MenuBoundWithAPet) {
  window.resize(260, 420);
  servePet(QJsonObject{
      {"sleeping", true},
      {"expression",
       QJsonObject{{"member", true}, {"ready", true}, {"actions", QJsonArray{"roll"}}}}});
  boot();
  rightClick();
  ASSERT_TRUE(views().cardShown());
  const QImage img = shot("menu-bound");
  // The items' pale background shows inside the card.
  EXPECT_TRUE(hasColour(img, views().cardView()->geometry(), qRgb(0xf7, 0xf6, 0xf2)));
}

// The keyboard's ring on an item of the menu and on the cross: blue, around the focused one only.
TEST_F(CareShots, MenuWithTheKeyboardOnAnItem) {
  window.resize(260, 420);
  boot();
  QApplication::setActiveWindow(&window);
  rightClick();
  ASSERT_TRUE(views().cardShown());
  const QImage none = shot("menu-keyboard-card");
  EXPECT_FALSE(hasColour(none, views().cardView()->geometry(), kRing)) << "no ring on the card";
  QWidget* feed = item("feed");
  feed->setFocus(Qt::TabFocusReason);
  const QImage img = shot("menu-keyboard-item");
  // Just outside the item: the ring keeps clear of what it surrounds.
  const QRect at = QRect(feed->mapTo(&window, QPoint()), feed->size()).adjusted(-4, -4, 4, 4);
  EXPECT_TRUE(hasColour(img, at, kRing));
  QWidget* pet = item("pet");
  EXPECT_FALSE(hasColour(img, QRect(pet->mapTo(&window, QPoint()), pet->size()), kRing));
  QWidget* x = views().cardView()->findChild<QWidget*>("x");
  x->setFocus(Qt::TabFocusReason);
  const QImage cross = shot("menu-keyboard-cross");
  EXPECT_TRUE(hasColour(cross, QRect(x->mapTo(&window, QPoint()), x->size()).adjusted(-4, -4, 4, 4),
                        kRing));
}

TEST_F(CareShots, MenuUnbound) {
  unbind();
  boot();
  rightClick();
  ASSERT_TRUE(views().cardShown());
  const QImage img = shot("menu-unbound");
  EXPECT_TRUE(hasColour(img, views().cardView()->geometry(), qRgb(0xfa, 0xf9, 0xf5)));  // the tip
}

TEST_F(CareShots, NeedBubble) {
  serve("proactive", QJsonObject{{"allowed", true}});
  serve("sync", QJsonObject{{"changed", true}, {"v", "f1"}});
  servePet(QJsonObject{{"needs", QJsonArray{"饿了"}}});
  boot();
  settleCalls();
  ASSERT_EQ(views().bubbleClass(), QStringLiteral("bubble need"));
  const QImage img = shot("need");
  EXPECT_TRUE(hasColour(img, views().bubbleView()->geometry(), qRgb(0xff, 0xb8, 0x00)));
}

TEST_F(CareShots, BallDuringAFetch) {
  // The pointer well behind the pet: a long way back with the ball in its mouth.
  bridge.answer("pet_cursor", QJsonObject{{"x", -300}, {"y", 100}});
  boot();
  pet().standAt(800);
  pet().face(1);
  care().throwBall();
  loop.advance(16 * 8);
  ASSERT_TRUE(care().ball());
  const double x = care().ball()->x - s().winX;
  const QImage rolling = shot("ball-rolling");
  EXPECT_TRUE(hasColour(rolling, QRect(int(x) - 3, 300 - 4 - 10, 7, 8), qRgb(0xe8, 0x55, 0x3f)));
  for (int i = 0; i < 600 && !care().ball()->carried; ++i) loop.advance(16);
  ASSERT_TRUE(care().ball()->carried);
  loop.advance(16 * 10);
  const QImage carried = shot("ball-carried");
  const QRect mouth(int(BOX_X + (pet().actor().dir() < 0 ? 0.14 : 0.86) * BOX_W) - 3,
                    int(BOX_Y + 0.55 * BOX_H) - 3, 7, 7);
  EXPECT_TRUE(hasColour(carried, mouth, qRgb(0xe8, 0x55, 0x3f)));
}

}  // namespace
}  // namespace kv::test
