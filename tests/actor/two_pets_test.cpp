// Two pets in one window, as the visitor window draws its guests: each an actor with its own
// look, size, play and facing, built from the actor kit alone.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QUrl>
#include <map>

#include "ui/actor/box_geometry.h"
#include "ui/actor/look_loader.h"
#include "ui/actor/sprite_actor.h"
#include "ui/sprite/image_loader.h"

static void initAssets() { Q_INIT_RESOURCE(assets); }

using namespace kv;
using namespace kv::actor;

namespace {
const QString kSheetUrl = "https://img.kivomi.example/visitors/mochi/sheet.png";
const QString kBowUrl = "https://img.kivomi.example/items/bow.png";
constexpr int kFrames = 20;

// Each frame's left half and right half in colours of their own, so that a mirrored frame
// shows.
QColor leftOf(int frame) { return QColor(40 + frame * 10, 0, 200); }
QColor rightOf(int frame) { return QColor(0, 40 + frame * 10, 90); }

QByteArray png(const QImage& img) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

QByteArray visitorSheet() {
  QImage img(kFrames * 64, 56, QImage::Format_ARGB32);
  QPainter p(&img);
  for (int f = 0; f < kFrames; ++f) {
    p.fillRect(f * 64, 0, 32, 56, leftOf(f));
    p.fillRect(f * 64 + 32, 0, 32, 56, rightOf(f));
  }
  p.end();
  return png(img);
}

QByteArray bow() {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::magenta);
  return png(img);
}

VisitorPet visitor() {
  VisitorPet pet;
  pet.pet_id = 7;
  pet.name = "麻薯";
  pet.sprite =
      QJsonObject{{"url", kSheetUrl},
                  {"manifest", QJsonObject{{"actions", QJsonObject{{"idle", QJsonArray{2, 3}},
                                                                   {"walk", QJsonArray{4, 5}}}}}}};
  pet.equipped = QJsonObject{{"head", QJsonObject{{"image_url", kBowUrl}}}};
  return pet;
}

class TwoPetsTest : public ::testing::Test {
 protected:
  TwoPetsTest()
      : images(loop,
               [this](const QUrl& url, sprite::FetchDone done) {
                 const auto it = served.find(url.toString());
                 done(it == served.end() ? std::nullopt : std::optional<QByteArray>(it->second));
               },
               {"kivomi.example"}),
        looks(images) {
    initAssets();  // the template pet's sheet
    served[kSheetUrl] = visitorSheet();
    served[kBowUrl] = bow();
  }

  Look loaded(const LookSource& source) {
    std::optional<Look> out;
    looks.load(source, 1, &ctx, [&](const LookResult& r) { out = r.look; });
    loop.flush();
    EXPECT_TRUE(out);
    if (!out) return {};
    looks.loadOutfits(out->equipped, &ctx,
                      [&](const sprite::OutfitImages& pictures) { out->outfits = pictures; });
    for (int i = 0; i < 4; ++i) loop.flush();
    return *out;
  }

  ManualLoop loop{0};
  std::map<QString, QByteArray> served;
  sprite::ImageLoader images;
  LookLoader looks;
  QObject ctx;
};
}  // namespace

TEST_F(TwoPetsTest, TwoActorsWithTheirOwnLooksAndSizesDrawSideBySide) {
  SpriteActor host, guest;
  host.setLook(loaded(LookSource::templatePet()));
  const std::optional<LookSource> source = LookSource::of(visitor());
  ASSERT_TRUE(source);
  const Look look = loaded(*source);
  ASSERT_EQ(look.outfits.size(), 1u) << "the bow came as the second step";
  guest.setLook(look);
  EXPECT_EQ(guest.look().sheet->total, kFrames);

  // The host stands idle at medium size facing right; the guest walks at small size facing
  // left, in its second walk frame.
  host.startPlay(engine::resolve(nullptr, host.look().actions, "idle", 0), 0);
  guest.startPlay(engine::resolve(nullptr, guest.look().actions, "walk", 0), 0, {170, 170});
  guest.face(-1);
  const BoxGeometry left = BoxGeometry::beside(2, 300, 300, -1);
  const BoxGeometry right = BoxGeometry::beside(1.5, 300, 300, 1);
  ASSERT_TRUE(host.update(170, &left));
  ASSERT_TRUE(guest.update(170, &right));
  EXPECT_EQ(guest.lastPaint().draw.frame, 5);

  QImage both(300, 300, QImage::Format_ARGB32_Premultiplied);
  both.fill(Qt::transparent);
  QImage hostAlone = both;
  {
    QPainter p(&both);
    host.paint(p);
    guest.paint(p);
  }
  {
    QPainter p(&hostAlone);
    host.paint(p);
  }

  // The host: the template's first idle frame in its own box, untouched by the guest.
  int hostPixels = 0;
  for (int y = int(left.y); y < int(left.y + left.h); ++y)
    for (int x = int(left.x); x < int(left.x + left.w); ++x) {
      ASSERT_EQ(both.pixel(x, y), hostAlone.pixel(x, y)) << x << "," << y;
      hostPixels += qAlpha(both.pixel(x, y)) > 0;
    }
  EXPECT_GT(hostPixels, 2000) << "a Shiba is drawn";

  // The guest: 1.5 logical pixels per sprite pixel, mirrored, so the frame's right half
  // shows on the left; its box ends where 64 sprite pixels end.
  const int midY = int(right.y + right.h / 2);
  EXPECT_EQ(right.w, 96);
  EXPECT_EQ(both.pixelColor(int(right.x) + 2, midY), rightOf(5));
  EXPECT_EQ(both.pixelColor(int(right.x + right.w) - 3, midY), leftOf(5));
  EXPECT_EQ(qAlpha(both.pixel(int(right.x + right.w) + 1, midY)), 0);
  // Its bow over the head (mirrored too: centred 18 sprite pixels from the box's left), partly
  // above the box.
  EXPECT_EQ(both.pixelColor(int(right.x + 18 * 1.5), int(right.y) - 3), QColor(Qt::magenta));
  // Between the two boxes nothing is drawn.
  EXPECT_EQ(qAlpha(both.pixel(150, midY)), 0);
}

TEST_F(TwoPetsTest, AGuestWithoutAManifestHasNoLookAndAFailedSheetIsAFailure) {
  VisitorPet plain = visitor();
  plain.sprite.remove("manifest");
  EXPECT_FALSE(LookSource::of(plain));

  served.erase(kSheetUrl);
  std::optional<LookResult> result;
  looks.load(*LookSource::of(visitor()), 1, &ctx, [&](const LookResult& r) { result = r; });
  loop.flush();
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->look);
  EXPECT_EQ(result->error, sprite::kLoadFailed);
}
