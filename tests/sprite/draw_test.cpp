#include "ui/sprite/draw.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <functional>

static void initDrawTestAssets() { Q_INIT_RESOURCE(assets); }

using namespace kv;
using namespace kv::sprite;

namespace {
// Two frames at 3 image pixels per sprite pixel. Frame 0: the left half is a checkerboard of
// red and white sprite pixels, the right half transparent. Frame 1: blue.
Sheet makeSheet() {
  QImage img(2 * 192, 168, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  for (int y = 0; y < 168; ++y)
    for (int x = 0; x < 192; ++x) {
      if (x < 96) img.setPixelColor(x, y, ((x / 3 + y / 3) % 2) ? Qt::white : Qt::red);
      img.setPixelColor(192 + x, y, Qt::blue);
    }
  SheetPlan plan;
  plan.cols = 2;
  plan.rows = 1;
  plan.total = 2;
  return sheetFrom(img, plan);
}

QImage paint(const Sheet& sheet, const DrawOptions& o, const engine::Equipped& eq = {},
             const OutfitImages& imgs = {}) {
  QImage out(160, 140, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  drawPet(p, sheet, o, nullptr, eq, imgs);
  return out;
}
}  // namespace

TEST(DrawPet, NearestNeighbourFlipAndAlpha) {
  const Sheet sheet = makeSheet();
  DrawOptions o;
  o.unit = 2;
  QImage img = paint(sheet, o);
  // Sprite pixel (0,0) is red and (1,0) white; at unit 2 each covers exactly 2x2 pixels.
  EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(2, 0), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(3, 1), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(100, 20).alpha(), 0);

  o.flip = true;  // mirrored within the box
  img = paint(sheet, o);
  EXPECT_EQ(img.pixelColor(127, 0), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(125, 0), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(10, 20).alpha(), 0);

  o.flip = false;
  o.frame = 1;
  o.alpha = 0.5;
  img = paint(sheet, o);
  EXPECT_NEAR(img.pixelColor(100, 20).alphaF(), 0.5, 0.01);
  EXPECT_EQ(img.pixelColor(100, 20).blue(), 255);

  o.alpha = 1;
  o.frame = 7;  // outside the sheet: nothing
  img = paint(sheet, o);
  EXPECT_EQ(img.pixelColor(10, 10).alpha(), 0);
  EXPECT_EQ(img.pixelColor(100, 10).alpha(), 0);
}

TEST(DrawPet, TransformsAboutThePivot) {
  const Sheet sheet = makeSheet();
  DrawOptions o;
  o.frame = 1;
  o.unit = 1;  // a 64 x 56 box
  o.x = 20;
  o.y = 40;
  o.sx = 0.5;  // narrowed about the middle of the feet line: x 36..68
  QImage img = paint(sheet, o);
  EXPECT_EQ(img.pixelColor(34, 60).alpha(), 0);
  EXPECT_EQ(img.pixelColor(40, 60), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(70, 60).alpha(), 0);

  o.sx = 1;
  o.r = 90;  // about the feet: the box now reaches right of the pivot (52, 96)
  img = paint(sheet, o);
  EXPECT_EQ(img.pixelColor(54, 70), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(48, 70).alpha(), 0);
}

TEST(DrawPet, LayersOutfitsAroundTheBody) {
  const Sheet sheet = makeSheet();
  QImage green(4, 4, QImage::Format_ARGB32_Premultiplied);
  green.fill(Qt::green);
  QImage yellow(4, 4, QImage::Format_ARGB32_Premultiplied);
  yellow.fill(Qt::yellow);
  engine::Equipped eq;
  eq["head"] = {"h"};
  eq["back"] = {"b"};
  eq["neck"] = {"missing"};  // not loaded: skipped
  const OutfitImages imgs{{"h", green}, {"b", yellow}};
  DrawOptions o;
  o.unit = 1;
  o.y = 20;
  const QImage img = paint(sheet, o, eq, imgs);
  // Head item: anchor (46, 8), square x 38..54, y -5..11 (shifted 20 down).
  EXPECT_EQ(img.pixelColor(46, 25), QColor(Qt::green));
  // Back item: x 24..40, y 22..38. Behind the body's left half, visible right of it.
  EXPECT_EQ(img.pixelColor(26, 50).red(), 255);
  EXPECT_NE(img.pixelColor(26, 50), QColor(Qt::yellow));
  EXPECT_EQ(img.pixelColor(36, 50), QColor(Qt::yellow));
}

namespace {

// The pet drawn alone into a window-sized picture, within `clip` when it is not null.
QImage drawClipped(const Sheet& sheet, const DrawOptions& o, const QRect& clip) {
  QImage out(260, 300, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  if (!clip.isNull()) p.setClipRect(clip);
  drawPet(p, sheet, o, nullptr, {}, {});
  return out;
}

}  // namespace

// Pixel art is kept one byte a pixel; what is drawn from it is what its colours would draw.
TEST(DrawPet, AOneByteSheetDrawsExactlyAsItsDecodedColours) {
  initDrawTestAssets();
  const QImage art = QImage(QStringLiteral(":/static/template-pet.png"))
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_FALSE(art.isNull());
  const Sheet compact = sheetFrom(art, SheetPlan{{}, 24, 1, 24});
  ASSERT_EQ(compact.img.format(), QImage::Format_Indexed8);
  EXPECT_EQ(compact.img.sizeInBytes() * 4, art.sizeInBytes());
  Sheet decoded;
  decoded.img = art;
  decoded.cols = 24;
  decoded.cellW = art.width() / 24.0;
  decoded.cellH = art.height();
  decoded.total = 24;
  // A repaint of a few changed rows unpacks only the part of the cell under it; the same frame
  // again comes from the cell kept from before, unpacked further where a later drawing needs.
  // The third lies between the first two, in neither; then the whole frame.
  const QRect clips[] = {{35, 45, 20, 20}, {100, 100, 20, 20}, {35, 100, 20, 20}, {}};
  for (const int frame : {0, 5, 5, 23, 0})
    for (const double unit : {1.5, 2.0, 2.5, 3.0})
      for (const bool flip : {false, true})
        for (const double r : {0.0, 12.0}) {
          DrawOptions o;
          o.frame = frame;
          o.unit = unit;
          o.flip = flip;
          o.r = r;
          o.x = 30;
          o.y = 40;
          o.sy = r != 0 ? 0.8 : 1;
          for (const QRect& clip : clips) {
            SCOPED_TRACE(testing::Message() << "frame " << frame << " unit " << unit << " flip "
                                            << flip << " r " << r << " clip " << clip.y());
            EXPECT_EQ(drawClipped(compact, o, clip), drawClipped(decoded, o, clip));
          }
        }
}

// A repaint of a few rows unpacks only the cell under its clip; what it shows is still exactly
// the frame, at its edges too, never what an earlier frame left in the cell.
TEST(DrawPet, AClippedDrawingShowsTheFrameAsAWholeDrawingWould) {
  const Sheet compact = makeSheet();
  ASSERT_EQ(compact.img.format(), QImage::Format_Indexed8);
  Sheet decoded = compact;
  decoded.img = expandPixelArt(compact.img);
  // Odd places and sizes; the third lies between the first two, in neither.
  const QRect clips[] = {{37, 43, 17, 13}, {71, 97, 23, 11}, {41, 71, 29, 19}, {30, 40, 9, 150}};
  for (const double unit : {1.5, 2.0, 2.5})
    for (const bool flip : {false, true})
      for (const double r : {0.0, 12.0}) {
        DrawOptions o;
        o.unit = unit;
        o.flip = flip;
        o.r = r;
        o.x = 30;
        o.y = 40;
        o.frame = 1;  // all blue in the cell before
        drawClipped(compact, o, {});
        o.frame = 0;
        for (const QRect& clip : clips) {
          SCOPED_TRACE(testing::Message() << "unit " << unit << " flip " << flip << " r " << r
                                          << " clip " << clip.x() << "," << clip.y());
          EXPECT_EQ(drawClipped(compact, o, clip), drawClipped(decoded, o, clip));
        }
      }
}

TEST(DrawPet, SheetsThatOneByteCannotHoldStayAsDecoded) {
  struct Case {
    const char* what;
    QSize size;
    int cols;
    std::function<void(QImage&)> paint;
  };
  const Case cases[] = {
      {"a half-clear pixel",
       {128, 56},
       2,
       [](QImage& i) { i.setPixel(3, 3, qRgba(40, 0, 0, 128)); }},
      {"257 colours",
       {128, 56},
       2,
       [](QImage& i) {
         for (int n = 0; n < 257; ++n) i.setPixel(n % 128, n / 128, qRgb(n % 256, n / 256, 7));
       }},
      {"cells of a fractional width", {130, 56}, 3, [](QImage&) {}},
  };
  for (const Case& c : cases) {
    QImage img(c.size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    c.paint(img);
    const Sheet sheet = sheetFrom(img, SheetPlan{{}, c.cols, 1, c.cols});
    EXPECT_EQ(sheet.img.format(), QImage::Format_ARGB32_Premultiplied) << c.what;
  }
}

namespace {

// The pet drawn into a window-sized picture at a pixel ratio, within `clip` when not null, by
// drawPet or through `frames`.
QImage drawAt(const Sheet& sheet, const DrawOptions& o, double dpr, const QRect& clip,
              DrawnFrames* frames, const std::vector<int>& keep, const engine::Equipped& eq = {},
              const OutfitImages& imgs = {}) {
  QImage out(int(260 * dpr), int(300 * dpr), QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(dpr);
  out.fill(Qt::transparent);
  QPainter p(&out);
  if (!clip.isNull()) p.setClipRect(clip);
  if (frames) {
    frames->draw(p, sheet, o, nullptr, eq, imgs, 1, keep);
  } else {
    drawPet(p, sheet, o, nullptr, eq, imgs);
  }
  return out;
}

}  // namespace

// A frame drawn once and copied after shows exactly what drawing it afresh would, at every
// size, ratio, side and fraction of a pixel, outfits included, whole or in part.
TEST(DrawnFrames, ACopiedFrameIsExactlyTheDrawnOne) {
  const Sheet sheet = makeSheet();
  QImage green(4, 4, QImage::Format_ARGB32_Premultiplied);
  green.fill(QColor(0, 128, 0, 128));  // half clear: layered over the body, not instead
  engine::Equipped eq;
  eq["head"] = {"h"};
  const OutfitImages imgs{{"h", green}};
  const std::vector<int> keep{0, 1};
  const QRect clips[] = {{}, {37, 43, 17, 13}, {30, 90, 200, 9}};
  for (const double dpr : {1.0, 1.25, 2.0})
    for (const double unit : {1.5, 2.0, 2.5})
      for (const bool flip : {false, true})
        for (const double x : {30.0, 30.25, 31.5})
          for (const bool dressed : {false, true}) {
            DrawnFrames frames;
            DrawOptions o;
            o.unit = unit;
            o.flip = flip;
            o.x = x;
            o.y = 40.5;
            const engine::Equipped& e = dressed ? eq : engine::Equipped{};
            for (const int frame : {0, 1, 0, 1}) {
              o.frame = frame;
              for (const QRect& clip : clips) {
                SCOPED_TRACE(testing::Message() << "dpr " << dpr << " unit " << unit << " flip "
                                                << flip << " x " << x << " dressed " << dressed
                                                << " frame " << frame << " clip " << clip.y());
                EXPECT_EQ(drawAt(sheet, o, dpr, clip, &frames, keep, e, imgs),
                          drawAt(sheet, o, dpr, clip, nullptr, keep, e, imgs));
              }
            }
            // Whole pixel ratios copy, as far as the budget holds both frames (1.25 where its
            // scale undoes exactly).
            if (dpr == 1 || (dpr == 2 && unit <= 2)) EXPECT_EQ(frames.kept(), 2u);
          }
}

TEST(DrawnFrames, OnlyPlainDrawingsOfThePlayWithinTheBudgetAreKept) {
  const Sheet sheet = makeSheet();
  struct Case {
    const char* what;
    std::function<void(DrawOptions&)> change;
    std::vector<int> keep;
    size_t kept;
  };
  const Case cases[] = {
      {"plain", [](DrawOptions&) {}, {0, 1}, 1},
      {"turned", [](DrawOptions& o) { o.r = 12; }, {0, 1}, 0},
      {"squashed", [](DrawOptions& o) { o.sy = 0.8; }, {0, 1}, 0},
      {"fading", [](DrawOptions& o) { o.alpha = 0.5; }, {0, 1}, 0},
      {"a frame outside the play", [](DrawOptions&) {}, {1}, 0},
      {"a play too long for the budget", [](DrawOptions&) {}, std::vector<int>(40, 0), 0},
  };
  for (const Case& c : cases) {
    DrawnFrames frames;
    DrawOptions o;
    o.unit = 2;
    o.x = 30;
    o.y = 40;
    c.change(o);
    std::vector<int> keep = c.keep;
    if (keep.size() == 40)
      for (int i = 0; i < 40; ++i) keep[size_t(i)] = i;
    const QImage copied = drawAt(sheet, o, 1, {}, &frames, keep);
    EXPECT_EQ(frames.kept(), c.kept) << c.what;
    EXPECT_EQ(copied, drawAt(sheet, o, 1, {}, nullptr, keep)) << c.what;
  }
  // Earlier plays' frames stay while there is room; the oldest gives way first.
  DrawnFrames frames;
  DrawOptions o;
  o.unit = 2;  // 130 x 114 pixels each, with the margin: eight fit
  for (int frame = 0; frame <= 8; ++frame) {
    o.frame = frame;  // beyond the sheet's two cells a frame is empty, and kept all the same
    drawAt(sheet, o, 1, {}, &frames, {frame});
    EXPECT_EQ(frames.kept(), frame < 8 ? size_t(frame) + 1 : 8u);
  }
  EXPECT_FALSE(frames.keeps(0));
  EXPECT_TRUE(frames.keeps(1));
  EXPECT_TRUE(frames.keeps(8));
}
