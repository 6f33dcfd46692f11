/*
 * Checks the QR service command and the SVG it builds. encodeQr turns bytes into a module matrix.
 * qrSvgDocument draws that matrix as a white square and a single black path made of square
 * subpaths. The kQrSvg command accepts only texts that start with the bind prefix of the
 * configured origin. The tests parse the SVG back into modules, check the size rule, and render
 * pictures for the external zbarimg scanner to read back.
 */
#include "native/services/qr_svg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <set>

#include "native/services/service_commands.h"
#include "tests/services/native_harness.h"

using namespace kv;

namespace {
// The origin given to the commands; kPrefix is built from it, and only texts beginning with
// kPrefix are accepted.
const QByteArray kOrigin = "https://pet-api.kivomi.example";
const QString kPrefix = QString::fromLatin1(kOrigin + "/d/pet?b=");

struct QrFixture : ::testing::Test {
  test::NativeHarness h;
  QrFixture() {
    ServiceDeps d = defaultServiceDeps();
    d.serviceOrigin = kOrigin;
    registerServiceCommandsWith(h.ctx, d);
  }
  // Uses EXPECT, not ASSERT, so a failed call still returns; its empty value then fails the
  // caller's check.
  QString svgFor(const QString& text) {
    const CallResult r = h.call(cmd::kQrSvg, {{"text", text}});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value.toString();
  }
};

// Draws the picture with a 4-module white margin and asks zbarimg what it reads.
QByteArray scan(const QString& svg, int modules, int unit) {
  QSvgRenderer renderer(svg.toUtf8());
  EXPECT_TRUE(renderer.isValid());
  // A 4-module quiet zone on each side, since the SVG itself has no margin.
  const int margin = 4 * unit, side = modules * unit;
  QImage img(side + 2 * margin, side + 2 * margin, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    // The SVG is drawn at exactly side pixels, so each module covers unit pixels.
    renderer.render(&p, QRectF(margin, margin, side, side));
  }
  QTemporaryDir tmp;
  const QString png = tmp.filePath("qr.png");
  EXPECT_TRUE(img.save(png));
  QProcess zbar;
  // Asks for raw binary output so the decoded bytes come back unchanged for a byte-for-byte
  // compare.
  zbar.start("zbarimg", {"--raw", "-q", "-Sbinary", png});
  EXPECT_TRUE(zbar.waitForFinished(20000));
  return zbar.readAllStandardOutput();
}
}  // namespace

TEST_F(QrFixture, DocumentHasExactlyTheAgreedShape) {
  const QString text = kPrefix + "Tk9xQ2";
  const auto qr = encodeQr(text.toUtf8());
  ASSERT_TRUE(qr);
  // (200 + n + 7) / (n + 8) equals ceil(200 / (n + 8)). It is the smallest whole module size at
  // which the code plus an 8-module margin spans at least 200 pixels.
  const int n = qr->size, u = (200 + n + 7) / (n + 8), side = n * u;
  const QString svg = svgFor(text);

  const QString head = QStringLiteral(
                           "<?xml version=\"1.0\" standalone=\"yes\"?><svg "
                           "xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%1\" "
                           "height=\"%1\" viewBox=\"0 0 %1 %1\" shape-rendering=\"crispEdges\">"
                           "<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%1\" fill=\"#fff\"/>"
                           "<path fill=\"#000\" d=\"")
                           .arg(side);
  // The head is compared as one string, so attribute order and spacing are fixed.
  ASSERT_TRUE(svg.startsWith(head)) << svg.left(400).toStdString();
  ASSERT_TRUE(svg.endsWith("\"/></svg>"));
  EXPECT_FALSE(svg.contains('\n'));

  // The path is nothing but one square subpath per dark module, in row-major order.
  const QString d = svg.mid(head.size(), svg.size() - head.size() - 9);
  static const QRegularExpression sub("M(\\d+) (\\d+)h(\\d+)v(\\d+)H(\\d+)V(\\d+)");
  std::vector<std::pair<int, int>> seen;
  qsizetype pos = 0;
  for (auto it = sub.globalMatch(d); it.hasNext();) {
    const auto m = it.next();
    // Each match must start where the last one ended, so any text between subpaths fails.
    ASSERT_EQ(m.capturedStart(), pos) << "junk between subpaths";
    pos = m.capturedEnd();
    const int x = m.captured(1).toInt(), y = m.captured(2).toInt();
    EXPECT_EQ(m.captured(3).toInt(), u);
    EXPECT_EQ(m.captured(4).toInt(), u);
    // H and V return to the starting corner, closing each square.
    EXPECT_EQ(m.captured(5).toInt(), x);
    EXPECT_EQ(m.captured(6).toInt(), y);
    ASSERT_EQ(x % u, 0);
    ASSERT_EQ(y % u, 0);
    // Stored as (row, column), so sorted order and row-major order agree.
    seen.emplace_back(y / u, x / u);
  }
  EXPECT_EQ(pos, d.size());
  std::vector<std::pair<int, int>> dark;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (qr->at(x, y)) dark.emplace_back(y, x);
  // Equal lists mean each dark module is drawn once in row-major order and no light one is drawn.
  EXPECT_EQ(seen, dark);
}

TEST(QrSvg, ModuleSizeFollowsTheTwoHundredPixelRule) {
  QrMatrix m;
  struct Case {
    int n, width;
  } cases[] = {{21, 21 * 7}, {29, 174}, {33, 33 * 5}, {177, 177 * 2}, {300, 300}};
  for (const Case& c : cases) {
    m.size = c.n;
    m.dark.assign(size_t(c.n * c.n), false);
    // One dark module keeps the path from being empty.
    m.dark[0] = true;
    EXPECT_TRUE(qrSvgDocument(m).contains(QStringLiteral("width=\"%1\"").arg(c.width))) << c.n;
  }
  // The worked example: column 2, row 1 of a 29-module code.
  m.size = 29;
  m.dark.assign(29 * 29, false);
  // The index is row × size + column, so this is row 1, column 2. With u = 6 the square starts at
  // (12, 6).
  m.dark[29 + 2] = true;
  EXPECT_TRUE(qrSvgDocument(m).contains("d=\"M12 6h6v6H12V6\"/>"));
}

TEST_F(QrFixture, ScannedPicturesReadBackTheTextUnchanged) {
  const QString texts[] = {
      kPrefix,                                      // the prefix alone
      kPrefix + "aBcDeF0123xyz",                    // case is kept
      kPrefix + QString(300, 'k') + "Z",            // a larger version
      kPrefix + "0123456789012345678901234567890",  // numeric run inside the text
  };
  for (const QString& text : texts) {
    const auto qr = encodeQr(text.toUtf8());
    ASSERT_TRUE(qr);
    // Uses the same module size as the command, so the picture is drawn at its own size.
    const int u = (200 + qr->size + 7) / (qr->size + 8);
    EXPECT_EQ(scan(svgFor(text), qr->size, u).trimmed(), text.toUtf8()) << text.toStdString();
  }
}

TEST_F(QrFixture, RefusesAnythingButABindAddress) {
  const QString refused[] = {
      "",
      "https://pet-api.kivomi.example/d/pet?b",      // shorter than the prefix
      "http://pet-api.kivomi.example/d/pet?b=abc",   // plain HTTP
      "https://evil.example/d/pet?b=abc",            // another host
      "https://PET-API.kivomi.example/d/pet?b=abc",  // letter case
      "https://pet-api.kivomi.example.evil.example/d/pet?b=abc",
      " https://pet-api.kivomi.example/d/pet?b=abc",
  };
  // All get the same refusal: the text must start with the exact prefix, scheme and letter case
  // included.
  for (const QString& t : refused) {
    const CallResult r = h.call(cmd::kQrSvg, {{"text", t}});
    EXPECT_FALSE(r.ok) << t.toStdString();
    EXPECT_EQ(r.error, "只能生成桌面绑定二维码") << t.toStdString();
  }
  // A well-formed text that is too long fails with its own error, not the refusal.
  const CallResult tooLong = h.call(cmd::kQrSvg, {{"text", kPrefix + QString(8000, 'x')}});
  EXPECT_FALSE(tooLong.ok);
  EXPECT_EQ(tooLong.error, texts::kQrTooLong);
}
