#include "ui/actor/sprite_actor.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/engine/physics.h"

using namespace kv;
using namespace kv::actor;

namespace {
QImage plainSheet() {
  QImage img(24 * 192, 168, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::red);
  return img;
}

Look lookOf(const QImage& img) {
  Look look;
  look.sheet = sprite::sheetFrom(img, sprite::SheetPlan{"", 24, 1, 24});
  return look;
}
}  // namespace

// A frame change repaints only the pixels where the two cells differ, mapped as drawn.
TEST(SpriteActorTest, AFrameChangeRepaintsOnlyWhereTheCellsDiffer) {
  QImage img = plainSheet();
  // Frame 1 differs from frame 0 in a 30 x 12 block at (60, 90) of its 192 x 168 cell.
  for (int y = 90; y < 102; ++y)
    for (int x = 192 + 60; x < 192 + 90; ++x) img.setPixel(x, y, qRgb(0, 0, 255));
  SpriteActor actor;
  actor.setLook(lookOf(img));
  ActorPaint a;
  a.visible = true;
  a.lookKey = actor.lookKey();
  a.draw.unit = 2;  // 128 x 112 box: a third of the image pixels
  a.draw.x = 10;
  a.draw.y = 20;
  ActorPaint b = a;
  b.draw.frame = 1;

  // 2/3 of (60, 90, 30, 12) is (40, 60, 20, 8); then the box's place and a 2 px margin.
  EXPECT_EQ(actor.frameChangeBounds(a, b), QRect(10 + 40 - 2, 20 + 60 - 2, 20 + 4, 8 + 4));
  a.draw.flip = b.draw.flip = true;  // mirrored inside the 128 px box
  EXPECT_EQ(actor.frameChangeBounds(a, b), QRect(10 + 128 - 60 - 2, 20 + 60 - 2, 20 + 4, 8 + 4));
  ActorPaint c = a;
  c.draw.frame = 2;  // same picture as frame 0
  EXPECT_EQ(actor.frameChangeBounds(a, c), QRect());
  b.draw.x += 1;  // moved as well: the whole box
  EXPECT_EQ(actor.frameChangeBounds(a, b), std::nullopt);
  b = a;
  b.draw.frame = 99;  // beyond the sheet
  EXPECT_EQ(actor.frameChangeBounds(a, b), std::nullopt);
  b = a;
  b.lookKey += 1;  // another look
  EXPECT_EQ(actor.frameChangeBounds(a, b), std::nullopt);
}

// Each frame is worked out once; painting only draws it. A look put in place repaints where
// the old picture was, the old look's outfits included.
TEST(SpriteActorTest, UpdateSaysWhereToRepaintAndPaintingChangesNothing) {
  SpriteActor actor;
  const BoxGeometry box = BoxGeometry::centred(2, 260, 300);
  EXPECT_EQ(actor.update(0, &box), std::nullopt) << "no sheet: nothing to show";
  Look withHat = lookOf(plainSheet());
  QImage hat(16, 16, QImage::Format_ARGB32_Premultiplied);
  hat.fill(Qt::yellow);
  withHat.equipped = {{"head", engine::OutfitItem{"hat"}}};
  withHat.outfits = {{"hat", hat}};
  actor.setLook(withHat);
  const auto first = actor.update(0, &box);
  ASSERT_TRUE(first);
  EXPECT_EQ(actor.update(0, &box), std::nullopt) << "the same frame again";

  QImage a(260, 300, QImage::Format_ARGB32_Premultiplied), b = a;
  a.fill(Qt::transparent);
  b.fill(Qt::transparent);
  const ActorPaint before = actor.lastPaint();
  {
    QPainter p(&a);
    actor.paint(p);
  }
  {
    QPainter p(&b);
    actor.paint(p);
  }
  EXPECT_EQ(a, b);
  EXPECT_EQ(actor.lastPaint(), before);
  // The hat sits above the head, partly outside the box: (46, 8) anchor, 16 sprite pixels.
  const QPoint hatPixel(int(box.x + 46 * 2), int(box.y - 3 * 2));
  EXPECT_EQ(a.pixelColor(hatPixel), QColor(Qt::yellow));

  actor.setLook(lookOf(plainSheet()));  // no outfits any more
  const auto changed = actor.update(0, &box);
  ASSERT_TRUE(changed);
  EXPECT_TRUE(changed->contains(hatPixel)) << "where the hat was is drawn again";
  EXPECT_TRUE(actor.update(0, nullptr)) << "hidden: the picture goes";
  EXPECT_FALSE(actor.lastPaint().visible);
}

TEST(SpriteActorTest, ALandingSquashEndsByItself) {
  SpriteActor actor;
  actor.setLook(lookOf(plainSheet()));
  const BoxGeometry box = BoxGeometry::centred(2, 260, 300);
  const std::vector<double> steps = engine::landSteps(engine::ImpactLevel::soft);
  actor.land(steps, 1000);
  ASSERT_TRUE(actor.landing());
  actor.update(1000, &box);
  EXPECT_NE(actor.lastPaint().draw.sy, 1) << "squashed";
  const double end = 1000 + SpriteActor::LAND_STEP_MS * engine::motionStepCount(steps);
  actor.update(end - 1, &box);
  EXPECT_TRUE(actor.landing());
  actor.update(end, &box);
  EXPECT_FALSE(actor.landing());
  EXPECT_EQ(actor.lastPaint().draw.sy, 1);
}
