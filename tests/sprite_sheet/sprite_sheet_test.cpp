// The template sheet is drawn by the pet window with fixed geometry: 24 frames of 64 x 56 sprite
// pixels at 3x, the pet inside a fixed box and standing on one feet line. These tests hold the
// committed art to that, and keep it in step with its text sources.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <array>
#include <utility>
#include <vector>

static void initAssets() { Q_INIT_RESOURCE(assets); }

namespace {

constexpr int kFrameW = 64;
constexpr int kFrameH = 56;
constexpr int kFrames = 24;
constexpr int kScale = 3;
constexpr int kMinCol = 6;
constexpr int kMaxCol = 56;
constexpr int kMinRow = 1;
constexpr int kFeetRow = 51;

const QString kSheet = QStringLiteral(":/static/template-pet.png");

// One frame reduced to sprite pixels (the top-left image pixel of each 3 x 3 block).
using Frame = std::vector<QRgb>;

Frame spriteFrame(const QImage& sheet, int index) {
  Frame frame(kFrameW * kFrameH);
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW; ++x)
      frame[y * kFrameW + x] = sheet.pixel(index * kFrameW * kScale + x * kScale, y * kScale);
  return frame;
}

QImage loadArgb(const QString& path) { return QImage(path).convertToFormat(QImage::Format_ARGB32); }

// Colour type and bit depth straight from the PNG header: the sheet must be 8-bit RGBA.
std::pair<int, int> pngDepthAndColourType(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {-1, -1};
  const QByteArray head = file.read(26);
  if (head.size() < 26 || !head.startsWith("\x89PNG\r\n\x1a\n")) return {-1, -1};
  return {quint8(head[24]), quint8(head[25])};
}

class SpriteSheet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initAssets();
    sheet_ = new QImage(loadArgb(kSheet));
  }
  static void TearDownTestSuite() {
    delete sheet_;
    sheet_ = nullptr;
  }
  static QImage* sheet_;
};
QImage* SpriteSheet::sheet_ = nullptr;

TEST_F(SpriteSheet, IsOneRowOf24FramesIn8BitRgba) {
  ASSERT_FALSE(sheet_->isNull()) << "resource " << kSheet.toStdString() << " missing";
  EXPECT_EQ(sheet_->width(), kFrames * kFrameW * kScale);
  EXPECT_EQ(sheet_->height(), kFrameH * kScale);
  EXPECT_EQ(pngDepthAndColourType(kSheet), std::make_pair(8, 6));
}

// The program reads the same pixels from a palette PNG, one byte a pixel.
TEST_F(SpriteSheet, TheIndexedTwinHoldsTheSamePixels) {
  const QString twin = QStringLiteral(":/static/template-pet-indexed.png");
  EXPECT_EQ(pngDepthAndColourType(twin), std::make_pair(8, 3));
  EXPECT_TRUE(loadArgb(twin) == *sheet_);
  EXPECT_EQ(QImage(twin).format(), QImage::Format_Indexed8);
}

TEST_F(SpriteSheet, IsHardEdgedPixelArtAtThreeTimes) {
  ASSERT_FALSE(sheet_->isNull());
  int badAlpha = 0, brokenBlocks = 0;
  for (int y = 0; y < sheet_->height(); ++y) {
    for (int x = 0; x < sheet_->width(); ++x) {
      const QRgb px = sheet_->pixel(x, y);
      if (qAlpha(px) != 0 && qAlpha(px) != 255) ++badAlpha;
      if (px != sheet_->pixel(x - x % kScale, y - y % kScale)) ++brokenBlocks;
    }
  }
  EXPECT_EQ(badAlpha, 0) << "pixels with partial alpha";
  EXPECT_EQ(brokenBlocks, 0) << "pixels that differ from their 3 x 3 block";
}

TEST_F(SpriteSheet, EveryFrameStaysInTheBoxAndStandsOnTheFeetLine) {
  ASSERT_FALSE(sheet_->isNull());
  for (int i = 0; i < kFrames; ++i) {
    const Frame frame = spriteFrame(*sheet_, i);
    int left = kFrameW, right = -1, top = kFrameH, bottom = -1;
    for (int y = 0; y < kFrameH; ++y) {
      for (int x = 0; x < kFrameW; ++x) {
        if (qAlpha(frame[y * kFrameW + x]) == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    SCOPED_TRACE(testing::Message() << "frame " << i);
    ASSERT_GE(right, 0) << "empty frame";
    EXPECT_GE(left, kMinCol);
    EXPECT_LE(right, kMaxCol);
    EXPECT_GE(top, kMinRow);
    // Even the leap keeps a hind paw down: the window lifts the sprite when it is really airborne.
    EXPECT_EQ(bottom, kFeetRow);
  }
}

TEST_F(SpriteSheet, FramesFollowTheTemplateActionTable) {
  ASSERT_FALSE(sheet_->isNull());
  std::array<Frame, kFrames> frames;
  for (int i = 0; i < kFrames; ++i) frames[i] = spriteFrame(*sheet_, i);
  // blink, pet and sad reuse earlier images.
  const std::vector<std::pair<int, int>> same = {{4, 0}, {14, 11}, {15, 12}, {20, 0}, {21, 1}};
  for (auto [a, b] : same) EXPECT_TRUE(frames[a] == frames[b]) << a << " should equal " << b;
  // Within each animated action every frame is its own picture, or the pet would freeze.
  const std::vector<std::vector<int>> animated = {
      {0, 1, 2, 3}, {5, 6, 7, 8, 9, 10}, {11, 12, 13}, {16, 17}, {18, 19}, {22, 23}};
  for (const auto& group : animated)
    for (size_t a = 0; a < group.size(); ++a)
      for (size_t b = a + 1; b < group.size(); ++b)
        EXPECT_FALSE(frames[group[a]] == frames[group[b]])
            << group[a] << " and " << group[b] << " are the same picture";
}

TEST(TrayIcon, HeadIsOneOpaqueFortyFourPixelPicture) {
  initAssets();
  const QImage head = loadArgb(QStringLiteral(":/static/tray-icon.png"));
  ASSERT_EQ(head.size(), QSize(44, 44));
  EXPECT_EQ(pngDepthAndColourType(QStringLiteral(":/static/tray-icon.png")), std::make_pair(8, 6));
  int opaque = 0;
  for (int y = 0; y < 44; ++y) {
    for (int x = 0; x < 44; ++x) {
      const QRgb px = head.pixel(x, y);
      ASSERT_TRUE(qAlpha(px) == 0 || qAlpha(px) == 255);
      opaque += qAlpha(px) == 255;
    }
  }
  EXPECT_GT(opaque, 44 * 44 / 2) << "a tray picture should fill its square";
}

// --- the generator ------------------------------------------------------------------------

class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    initAssets();
    python_ = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python_.isEmpty()) GTEST_SKIP() << "python3 not available";
    ASSERT_TRUE(out_.isValid());
  }

  // Runs the generator; returns its exit code (-1 if it did not finish) and keeps its errors.
  int run(const QStringList& extra) {
    QProcess proc;
    proc.start(python_, QStringList{QStringLiteral(KV_SOURCE_DIR "/tools/spritegen/spritegen.py"),
                                    QStringLiteral("--out"), out_.path()} +
                            extra);
    if (!proc.waitForFinished(120000)) return -1;
    errors_ = QString::fromUtf8(proc.readAllStandardError());
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
  }

  QString python_, errors_;
  QTemporaryDir out_;
};

TEST_F(Generator, RebuildsTheCommittedImagesFromTheTextSources) {
  ASSERT_EQ(run({}), 0) << errors_.toStdString();
  for (const char* name : {"template-pet.png", "template-pet-indexed.png", "tray-icon.png"}) {
    const QImage built = loadArgb(out_.filePath(QString::fromLatin1(name)));
    const QImage shipped = loadArgb(QStringLiteral(":/static/") + QString::fromLatin1(name));
    ASSERT_FALSE(built.isNull()) << name;
    EXPECT_TRUE(built == shipped) << name << " is out of date: run tools/spritegen/spritegen.py";
  }
}

TEST_F(Generator, RefusesArtOutsideTheDrawingBox) {
  // A copy of the sources with one pixel painted into the margin right of the box.
  QTemporaryDir sprites;
  ASSERT_TRUE(sprites.isValid());
  const QDir src(QStringLiteral(KV_SOURCE_DIR "/assets/sprites"));
  QDir(sprites.path()).mkdir(QStringLiteral("frames"));
  for (const QString& name : src.entryList({QStringLiteral("*.txt")}, QDir::Files))
    ASSERT_TRUE(QFile::copy(src.filePath(name), sprites.filePath(name)));
  const QDir frames(src.filePath(QStringLiteral("frames")));
  for (const QString& name : frames.entryList({QStringLiteral("*.txt")}, QDir::Files))
    ASSERT_TRUE(QFile::copy(frames.filePath(name), sprites.filePath("frames/" + name)));

  QFile frame(sprites.filePath(QStringLiteral("frames/idle-0.txt")));
  ASSERT_TRUE(frame.open(QIODevice::ReadOnly));
  QStringList rows = QString::fromUtf8(frame.readAll()).split('\n');
  frame.close();
  rows[20][kMaxCol + 1] = QLatin1Char('K');
  ASSERT_TRUE(frame.open(QIODevice::WriteOnly | QIODevice::Truncate));
  frame.write(rows.join('\n').toUtf8());
  frame.close();

  EXPECT_EQ(run({QStringLiteral("--sprites"), sprites.path()}), 1);
  EXPECT_TRUE(errors_.contains(QStringLiteral("idle-0.txt"))) << errors_.toStdString();
  EXPECT_FALSE(QFile::exists(out_.filePath(QStringLiteral("template-pet.png"))));
}

}  // namespace
