// Pictures over real HTTP from the loopback stand-in, admitted as a test build admits it: what
// the loader refuses on the wire (too large, not a picture, not found) and what it takes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "tests/support/standin_harness.h"
#include "ui/sprite/image_loader.h"

using namespace kv;
using namespace kv::sprite;

namespace {

// Runs the event loop until `ready` holds or 30 seconds pass.
bool waitFor(const std::function<bool()>& ready) {
  QElapsedTimer t;
  t.start();
  while (!ready() && t.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return ready();
}

TEST(ImageLoaderStandin, TakesTheDogSheetAndRefusesWhatIsNoPictureOfOurs) {
  QProcess standin;
  const test::StandinStart s = test::startStandin(standin, {"--pictures-here"});
  ASSERT_FALSE(s.origin.isEmpty()) << s.output.toStdString();
  QtLoop loop;
  ImageLoader images(loop);
  ASSERT_TRUE(images.allowLoopbackOrigin(s.origin));
  QObject ctx;
  struct Case {
    QString path;
    bool ok;
  } cases[] = {
      {"/_images/pets/tuanzi/sheet.png", true},
      {"/_images/huge/50mb.png", false},        // over the 32 MB cap: dropped while it arrives
      {"/_images/text/page.png", false},        // an HTML page served as a picture
      {"/_images/pets/NOPE/sheet.png", false},  // 404
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    std::optional<ImageResult> got;
    images.loadImage(s.origin + c.path, &ctx, [&](const ImageResult& r) { got = r; });
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
    EXPECT_EQ(got->ok(), c.ok) << got->error.toStdString();
    if (c.ok) EXPECT_EQ(got->image.size(), QSize(64 * 24, 56));
  }
  // Another port of the same machine is not the stand-in.
  const int port = s.origin.section(':', -1).toInt();
  std::optional<ImageResult> other;
  images.loadImage(
      QStringLiteral("http://127.0.0.1:%1/_images/pets/tuanzi/sheet.png").arg(port + 1), &ctx,
      [&](const ImageResult& r) { other = r; });
  ASSERT_TRUE(waitFor([&] { return other.has_value(); }));
  EXPECT_FALSE(other->ok());
  standin.kill();
  standin.waitForFinished(3000);
}

}  // namespace
