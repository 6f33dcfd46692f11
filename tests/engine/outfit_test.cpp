/*
 * Tests `outfitBox`, which places an equipped item for a slot on a given frame. It uses that
 * frame's seven-number row in the fit table when the row exists and its zoom is nonzero, otherwise
 * the frame's anchor, mirroring across a 64-wide frame when flipped. The second test checks that
 * sprite looks and equipped items decode from loose JSON, turning numeric strings into numbers and
 * dropping or defaulting anything unreadable.
 */
#include "ui/engine/outfit.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace kv::engine;

TEST(OutfitBox, PlacesItemsByFitTableOrAnchors) {
  // Frame 1 has fit data, frame 0 says "no fit" (zoom 0), frame 2 lies outside the table.
  const std::vector<double> fit{0,  0,  0,  0,  0,  0,  0,  //
                                30, 20, 32, 30, 20, 34, 1.1};
  // Only frame 0 has an anchor, at (40, 10). Frames 2, 5 and -1 use the default point (46, 8).
  const std::vector<Anchor> anchors{{40, 10}};
  // Worked case: head with dx 2, dy -1, scale 2 on frame 0 is 32 wide. Its x is 40 + 2 - 16 = 26
  // and its y is 10 - 1 + 3 - 32 = -20. A scale of 0.5 is raised to 1, so the size stays 16.
  // Flipping maps a centre c to 64 - c, so 46 becomes 18 and the left edge is 10.
  struct Case {
    const char* slot;
    OutfitItem item;
    int frame;
    const std::vector<double>* fit;
    bool flip;
    OutfitBox want;
  } cases[] = {
      // No anchor for the frame: (46, 8); 16 wide centred at 46, bottom edge at y 11.
      {"head", {"u", 0, 0, 1}, 5, nullptr, false, {"head", 38, -5, 16, false}},
      {"head", {"u", 0, 0, 1}, 5, nullptr, true, {"head", 10, -5, 16, true}},      // centre 18
      {"head", {"u", 0, 0, 0.5}, 5, nullptr, false, {"head", 38, -5, 16, false}},  // scale >= 1
      {"head", {"u", 2, -1, 2}, 0, nullptr, false, {"head", 26, -20, 32, false}},
      {"neck", {"u", 0, 0, 1}, 0, nullptr, false, {"neck", 32, 21, 16, false}},
      {"back", {"u", 0, 0, 1}, 0, nullptr, false, {"back", 18, 24, 16, false}},
      {"tail", {"u", 0, 0, 1}, 0, nullptr, false, {"tail", 32, -3, 16, false}},  // as head
      // Fit zoom 1.1: head and back scale by it, the neck by max(1, 0.85) = 1.
      {"head", {"u", 0, 0, 1}, 1, &fit, false, {"head", 30 - 8.8, 20 + 3 - 15.4, 17.6, false}},
      {"neck", {"u", 0, 0, 1}, 1, &fit, false, {"neck", 24, 24, 16, false}},
      {"back", {"u", 0, 0, 1}, 1, &fit, false, {"back", 20 - 8.8, 34 - 7.7, 17.6, false}},
      {"neck", {"u", 0, 0, 1}, 1, &fit, true, {"neck", 24, 24, 16, true}},  // 64 - 32 = 32
      // Zoom 0 and an index outside the table fall back to anchors.
      {"neck", {"u", 0, 0, 1}, 0, &fit, false, {"neck", 32, 21, 16, false}},
      {"neck", {"u", 0, 0, 1}, 2, &fit, false, {"neck", 38, 19, 16, false}},
      {"neck", {"u", 0, 0, 1}, -1, &fit, false, {"neck", 38, 19, 16, false}},
  };
  // The tolerance absorbs binary rounding in the zoomed values such as 16 x 1.1 = 17.6.
  for (const Case& k : cases) {
    const OutfitBox b = outfitBox(k.slot, k.item, k.frame, k.fit, anchors, k.flip);
    EXPECT_EQ(b.slot, k.want.slot);
    EXPECT_NEAR(b.x, k.want.x, 1e-9) << k.slot << " frame " << k.frame;
    EXPECT_NEAR(b.y, k.want.y, 1e-9) << k.slot << " frame " << k.frame;
    EXPECT_NEAR(b.size, k.want.size, 1e-9) << k.slot << " frame " << k.frame;
    EXPECT_EQ(b.flip, k.want.flip);
  }
}

TEST(OutfitBox, DecodesLooksLeniently) {
  const auto doc = QJsonDocument::fromJson(R"({
    "url":"https://cdn.kivomi.example/a.png","small_url":"s","hd_url":"",
    "manifest":{"actions":{"idle":[0,1]},"anchors":[{"x":"40","y":9},{"x":"?"}],
                "fit":[1,"2","x"],"frame":{"hd_cols":"5"}}})");
  // The anchor whose x is "?" takes x 46, the same default point used for frames without anchors.
  // The fit entry "x" decodes as -1, and the text "5" becomes 5 HD columns.
  const auto look = spriteLookFrom(doc.object());
  // The assert stops the test before the optional look or manifest would be dereferenced.
  ASSERT_TRUE(look && look->manifest);
  EXPECT_EQ(look->smallUrl, "s");
  EXPECT_EQ(look->manifest->anchors.size(), 2u);
  EXPECT_EQ(look->manifest->anchors[0].x, 40);
  EXPECT_EQ(look->manifest->anchors[1].x, 46);
  EXPECT_EQ(*look->manifest->fit, (std::vector<double>{1, 2, -1}));
  EXPECT_EQ(look->manifest->hdCols, 5);

  // A slot that is not an object ("back") is dropped. An effect scale of "0.5" is raised to 1, and
  // a slot with no effect gets scale 1.
  const Equipped eq = equippedFrom(QJsonDocument::fromJson(R"({
    "head":{"image_url":"h","effect":{"dx":"2","dy":-1,"scale":"0.5"}},
    "neck":{"image_url":"n"}, "back":"junk"})")
                                       .object());
  ASSERT_EQ(eq.size(), 2u);
  EXPECT_EQ(eq.at("head").dx, 2);
  EXPECT_EQ(eq.at("head").dy, -1);
  EXPECT_EQ(eq.at("head").scale, 1);
  EXPECT_EQ(eq.at("neck").scale, 1);
}
