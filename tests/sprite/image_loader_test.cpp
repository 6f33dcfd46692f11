/*
 * Tests for the picture loader and its helpers: which addresses it accepts, the single loopback
 * origin a test build may add, shared loads, cached results and forgotten failures, one-byte pixel
 * art, data and resource URLs, sheet planning and outfit loading. Each loader gets a ManualLoop
 * and a FakeFetch, so a request waits until the test calls answer, and a result reaches its
 * callback only on flush. That lets each test fix the exact order of requests and deliveries.
 */
#include "ui/sprite/image_loader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QUrl>

#include "tests/support/service_script.h"
#include "ui/sprite/outfits.h"
#include "ui/sprite/sheet.h"

// Outside any namespace, as the resource macro needs.
static void initLoaderTestAssets() { Q_INIT_RESOURCE(assets); }

using namespace kv;
using namespace kv::sprite;

namespace {
// Image hosts handed to every loader here; the cases below accept subdomains of them at any depth,
// in any letter case.
const QStringList kDomains{"kivomi.example", "objects.storage.example"};

// An HTTPS stand-in: records requests and answers them when the test says so.
struct FakeFetch {
  // Each outstanding request's address and callback, kept until answer is called.
  std::vector<std::pair<QUrl, FetchDone>> pending;
  // Counts every fetch ever started, answered or not, so tests can prove that a refused address
  // never reached the network.
  int requests = 0;
  // The returned function captures this, so the FakeFetch must outlive any loader holding it.
  Fetcher fetcher() {
    return [this](const QUrl& u, FetchDone done) {
      ++requests;
      pending.emplace_back(u, std::move(done));
    };
  }
  // Sends the same bytes to every waiting request; nullopt stands for a failed download.
  void answer(std::optional<QByteArray> bytes) {
    // Moved out first so that a callback which starts a new fetch, as loadOutfits does between
    // slots, lands in a fresh list and is not answered by this same call.
    auto all = std::move(pending);
    // A moved-from vector is valid but not guaranteed empty, so it is cleared explicitly.
    pending.clear();
    for (auto& [u, done] : all) done(bytes);
  }
};
}  // namespace

// A host is accepted when it equals a listed domain or ends with a dot before one; the domain
// showing up in a path or a query, or glued onto another name, does not count.
TEST(ImageLoader, AllowsOnlyResourcesDataAndHttpsOnImageHosts) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {":/static/template-pet.png", true},
      {"qrc:/static/template-pet.png", true},
      {"qrc:///static/template-pet.png", true},
      {"data:image/png;base64,iVBORw0KGgo=", true},
      {"https://kivomi.example/a.png", true},
      {"https://cdn.kivomi.example/a.png", true},
      {"https://a.b.objects.storage.example/x.png?v=2", true},
      {"https://CDN.Kivomi.Example/a.png", true},
      {"http://cdn.kivomi.example/a.png", false},
      {"https://kivomi.example.evil.com/a.png", false},
      {"https://evilkivomi.example/a.png", false},
      {"https://evil.com/kivomi.example/a.png", false},
      {"https://evil.com?u=https://kivomi.example/", false},
      {"https://example/a.png", false},
      {"file:///etc/passwd", false},
      {"/tmp/a.png", false},
      {"ftp://kivomi.example/a.png", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(imageUrlAllowed(c.url, kDomains), c.allowed) << c.url;
}

// A test build may add the loopback stand-in as a picture origin: that one origin over plain
// HTTP, nothing wider.
TEST(ImageLoader, LoopbackOriginIsOneExactPlainOrigin) {
  ManualLoop loop;
  FakeFetch fetch;
  ImageLoader images(loop, fetch.fetcher(), kDomains);
  // Each refused string breaks one rule: a host name instead of the address, HTTPS, no port,
  // another address, a path, a user, a query, no scheme, or nothing at all.
  for (const char* refused :
       {"http://localhost:8080", "https://127.0.0.1:8080", "http://127.0.0.1", "http://10.0.0.1:80",
        "http://127.0.0.1:8080/pictures", "http://u@127.0.0.1:8080", "http://127.0.0.1:8080?x",
        "127.0.0.1:8080", ""})
    EXPECT_FALSE(images.allowLoopbackOrigin(refused)) << refused;
  EXPECT_TRUE(images.allowLoopbackOrigin("http://127.0.0.1:8080"));
  QObject ctx;
  int ok = 0, failed = 0;
  const auto keep = [&](const ImageResult& r) { r.ok() ? ++ok : ++failed; };
  // Each address differs from the allowed origin in one part only: port, host name, scheme,
  // credentials or address.
  for (const char* url : {"http://127.0.0.1:8081/a.png", "http://localhost:8080/a.png",
                          "https://127.0.0.1:8080/a.png", "http://u:p@127.0.0.1:8080/a.png",
                          "http://127.0.0.2:8080/a.png"})
    images.loadImage(url, &ctx, keep);
  loop.flush();
  // All five are turned away before any fetch, yet each still gets a failure through the loop.
  EXPECT_EQ(fetch.requests, 0);
  EXPECT_EQ(failed, 5);
  // A path and a query under the exact origin are accepted.
  images.loadImage("http://127.0.0.1:8080/_images/a.png?v=2", &ctx, keep);
  EXPECT_EQ(fetch.requests, 1);
  fetch.answer(test::pngOf(4, 4));
  loop.flush();
  EXPECT_EQ(ok, 1);
  // Without it the same address is refused.
  ImageLoader plain(loop, fetch.fetcher(), kDomains);
  plain.loadImage("http://127.0.0.1:8080/_images/b.png", &ctx, keep);
  loop.flush();
  EXPECT_EQ(fetch.requests, 1);
  EXPECT_EQ(failed, 6);
}

TEST(ImageLoader, SharesPendingLoadsAndForgetsFailures) {
  ManualLoop loop;
  FakeFetch fetch;
  ImageLoader images(loop, fetch.fetcher(), kDomains);
  QObject ctx;
  const QString url = "https://cdn.kivomi.example/sheet.png";
  std::vector<ImageResult> got;
  auto keep = [&](const ImageResult& r) { got.push_back(r); };

  images.loadImage(url, &ctx, keep);
  images.loadImage(url, &ctx, keep);
  EXPECT_EQ(fetch.requests, 1);  // one request for both
  fetch.answer(std::nullopt);
  EXPECT_TRUE(got.empty());  // answers come later, never inside the fetch
  loop.flush();
  ASSERT_EQ(got.size(), 2u);
  // Both waiters on the shared request receive the loader's fixed failure message.
  EXPECT_EQ(got[0].error, "素材加载失败");
  // The failed entry is dropped, so the next load fetches again instead of replaying the failure.
  EXPECT_FALSE(images.holds(url));

  got.clear();
  images.loadImage(url, &ctx, keep);  // a failure is retried
  EXPECT_EQ(fetch.requests, 2);
  fetch.answer(test::pngOf(6, 3));
  loop.flush();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(got[0].ok());
  EXPECT_EQ(got[0].image.size(), QSize(6, 3));

  images.loadImage(url, &ctx, keep);  // decoded once and kept
  loop.flush();
  EXPECT_EQ(fetch.requests, 2);
  EXPECT_EQ(got.size(), 2u);
  // One entry for the one address, now holding the decoded picture.
  EXPECT_EQ(images.size(), 1u);

  // Garbage bytes, disallowed hosts and a gone receiver.
  got.clear();
  // Fetched, but the bytes do not decode, so this costs one request and yields a failure.
  images.loadImage("https://cdn.kivomi.example/junk.png", &ctx, keep);
  fetch.answer(QByteArray("not a picture"));
  // Plain HTTP and a file address are refused before fetching, which is why requests moves only
  // from 2 to 3.
  images.loadImage("http://cdn.kivomi.example/a.png", &ctx, keep);
  images.loadImage("file:///etc/passwd", &ctx, keep);
  loop.flush();
  ASSERT_EQ(got.size(), 3u);
  for (const auto& r : got) EXPECT_FALSE(r.ok());
  EXPECT_EQ(fetch.requests, 3);  // the refused addresses were never fetched
  {
    // The receiver is destroyed before flush, so its callback must not run even though the picture
    // is cached.
    QObject gone;
    images.loadImage(url, &gone, [&](const ImageResult&) { ADD_FAILURE(); });
  }
  loop.flush();
}

// Pixel art is kept and answered one byte a pixel, the same picture whether decoded now or
// taken from the cache; other pictures as premultiplied ARGB.
TEST(ImageLoader, KeptPixelArtComesBackAsDecoded) {
  ManualLoop loop;
  FakeFetch fetch;
  ImageLoader images(loop, fetch.fetcher(), kDomains);
  QObject ctx;
  QImage art(6, 4, QImage::Format_ARGB32_Premultiplied);
  art.fill(Qt::transparent);
  // Only opaque pixels on a clear background, three colours in all, so it fits in one byte per
  // pixel.
  art.setPixel(1, 1, qRgb(200, 80, 20));
  art.setPixel(2, 1, qRgb(20, 20, 20));
  QImage soft = art;
  // One partly transparent pixel is enough to keep the picture in premultiplied ARGB.
  soft.setPixel(3, 3, qPremultiply(qRgba(200, 80, 20, 100)));  // half clear: kept as it is
  for (const QImage& picture : {art, soft}) {
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    picture.save(&buf, "PNG");
    // cacheKey makes the two pictures use different addresses, so the second is not served from
    // the first one's cache entry.
    const QString url = QStringLiteral("https://cdn.kivomi.example/%1.png").arg(picture.cacheKey());
    std::vector<QImage> got;
    // The first pass fetches and decodes; the second is served from the cache, where answer finds
    // nothing pending and does nothing.
    for (int i = 0; i < 2; ++i) {
      images.loadImage(url, &ctx, [&](const ImageResult& r) { got.push_back(r.image); });
      fetch.answer(png);
      loop.flush();
    }
    ASSERT_EQ(got.size(), 2u);
    for (const QImage& g : got) {
      EXPECT_EQ(g.format(), picture.cacheKey() == art.cacheKey()
                                ? QImage::Format_Indexed8
                                : QImage::Format_ARGB32_Premultiplied);
      // Expanding either format must give back the original pixels exactly.
      EXPECT_EQ(expandPixelArt(g), picture);
    }
  }
  EXPECT_EQ(compactPixelArt(art).format(), QImage::Format_Indexed8);
  EXPECT_EQ(compactPixelArt(soft).format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(expandPixelArt(compactPixelArt(art)), art);
  // 300 distinct colours cannot fit in a 256-entry palette.
  QImage many(300, 2, QImage::Format_ARGB32_Premultiplied);  // more colours than a byte holds
  for (int x = 0; x < 300; ++x) many.setPixel(x, x % 2, qRgb(x % 256, x / 256, 7));
  EXPECT_EQ(compactPixelArt(many).format(), QImage::Format_ARGB32_Premultiplied);
  // The resource must be registered before QImage can read a ":/" path.
  initLoaderTestAssets();
  const QImage sheet = QImage(QStringLiteral(":/static/template-pet.png"))
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_FALSE(sheet.isNull());
  EXPECT_EQ(expandPixelArt(compactPixelArt(sheet)), sheet);
}

TEST(ImageLoader, DecodesDataUrlsAndResources) {
  ManualLoop loop;
  // The fetcher fails the test if called, proving that data and resource addresses never use the
  // network.
  ImageLoader images(
      loop, [](const QUrl&, FetchDone) { ADD_FAILURE(); }, kDomains);
  QObject ctx;
  std::map<QString, ImageResult> got;
  const QString data = "data:image/png;base64," + QString::fromLatin1(test::pngOf(2, 2).toBase64());
  // Bad base64, a data URL with no comma, and a resource that does not exist.
  for (const QString& u : {data, QString("data:image/png;base64,@@@"), QString("data:nocomma"),
                           QString(":/no/such.png")})
    images.loadImage(u, &ctx, [&got, u](const ImageResult& r) { got[u] = r; });
  loop.flush();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(got[data].ok());
  EXPECT_EQ(got[data].image.size(), QSize(2, 2));
  EXPECT_FALSE(got["data:image/png;base64,@@@"].ok());
  EXPECT_FALSE(got["data:nocomma"].ok());
  EXPECT_FALSE(got[":/no/such.png"].ok());
}

TEST(Sheet, PlansTheImageAndItsCells) {
  engine::SpriteLook look;
  look.url = "https://cdn.kivomi.example/row.png";
  look.smallUrl = "https://cdn.kivomi.example/small.png";
  look.hdUrl = "https://cdn.kivomi.example/hd.png";
  look.manifest = engine::SpriteManifest{};
  look.manifest->anchors.resize(20);
  look.manifest->hdCols = 5;

  // With no look, the fallback picture is planned as 24 cells in a single row.
  const SheetPlan tpl = planSheet(nullptr, ":/t.png", 2);
  EXPECT_EQ(tpl.url, ":/t.png");
  EXPECT_EQ(tpl.total, 24);
  EXPECT_EQ(tpl.cols, 24);
  EXPECT_EQ(tpl.rows, 1);
  // 4608 / 24 columns gives cells 192 wide; one row makes each cell as tall as the picture.
  const Sheet ts = sheetFrom(QImage(4608, 168, QImage::Format_ARGB32), tpl);
  EXPECT_EQ(ts.cellW, 192);
  EXPECT_EQ(ts.cellH, 168);

  // At ratio 2 the HD grid is used: 20 anchors over 5 columns gives 4 rows.
  const SheetPlan hd = planSheet(&look, ":/t.png", 2);
  EXPECT_EQ(hd.url, look.hdUrl);
  EXPECT_EQ(hd.cols, 5);
  EXPECT_EQ(hd.rows, 4);

  // At ratio 1.25 the one-row sheet is chosen, with one cell per anchor.
  const SheetPlan lowDpr = planSheet(&look, ":/t.png", 1.25);
  EXPECT_EQ(lowDpr.url, look.url);
  EXPECT_EQ(lowDpr.cols, 20);
  EXPECT_EQ(lowDpr.rows, 1);

  engine::SpriteLook bare = look;
  bare.url.clear();
  bare.manifest->anchors.clear();
  bare.manifest->hdCols = 0;  // a grid without columns counts as one column
  const SheetPlan small = planSheet(&bare, ":/t.png", 1);
  // With the main address cleared, the small picture is used.
  EXPECT_EQ(small.url, look.smallUrl);
  EXPECT_EQ(small.total, 20);
  const SheetPlan zeroCols = planSheet(&bare, ":/t.png", 2);
  EXPECT_EQ(zeroCols.cols, 1);
  EXPECT_EQ(zeroCols.rows, 20);

  // Without a manifest the HD grid is never chosen, even at ratio 2.
  bare.manifest.reset();  // no manifest: never the grid
  EXPECT_EQ(planSheet(&bare, ":/t.png", 2).url, look.smallUrl);
}

// Map order is back, head, neck, tail; the slot order puts head first. Neck is refused, tail is
// empty, back fails, so only head survives.
TEST(Outfits, LoadsInSlotOrderAndSkipsFailures) {
  ManualLoop loop;
  FakeFetch fetch;
  ImageLoader images(loop, fetch.fetcher(), kDomains);
  QObject ctx;
  engine::Equipped eq;
  eq["back"] = {"https://cdn.kivomi.example/back.png"};
  eq["head"] = {"https://cdn.kivomi.example/head.png"};
  eq["neck"] = {"https://evil.com/neck.png"};
  eq["tail"] = {""};
  std::optional<OutfitImages> got;
  loadOutfits(images, eq, &ctx, [&](const OutfitImages& m) { got = m; });
  // One request at a time: the next slot is asked for only after the previous one is answered.
  ASSERT_EQ(fetch.pending.size(), 1u);
  EXPECT_EQ(fetch.pending[0].first.path(), "/head.png");  // head first, one after the other
  fetch.answer(test::pngOf(4, 4));
  loop.flush();
  ASSERT_EQ(fetch.pending.size(), 1u);
  EXPECT_EQ(fetch.pending[0].first.path(), "/back.png");
  fetch.answer(std::nullopt);
  loop.flush();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 1u);
  EXPECT_TRUE(got->count("https://cdn.kivomi.example/head.png"));

  got.reset();
  // Even an empty outfit answers through the loop, never inside the call.
  loadOutfits(images, {}, &ctx, [&](const OutfitImages& m) { got = m; });
  EXPECT_FALSE(got);  // later, even when empty
  loop.flush();
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
}
