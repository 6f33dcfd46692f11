// The visitor window as drawn: two guests greeting, a card, an avatar bubble. Nothing leaves
// the window; with KV_SHOT_DIR set each is written there as a picture.
#include <QDir>
#include <QJsonArray>

#include "tests/visitor_window/visitor_fixture.h"

namespace kv::test {
namespace {

class VisitorLooksTest : public VisitorFixture {
 public:
  // For every visible child except the stage, its rectangle, mapped into the window, must lie
  // inside the window. Its height must be no less than its minimum size hint, with 1 px allowed
  // for rounding. The grab is saved only when KV_SHOT_DIR is set.
  void check(const QString& name) {
    SCOPED_TRACE(name.toStdString());
    QCoreApplication::processEvents();
    for (QWidget* w : visitorWin.findChildren<QWidget*>()) {
      if (!w->isVisibleTo(&visitorWin) || w == vw().stage()) continue;
      const QRect g(w->mapTo(&visitorWin, QPoint()), w->size());
      EXPECT_TRUE(visitorWin.rect().contains(g)) << w->objectName().toStdString();
      EXPECT_GE(w->height(), w->minimumSizeHint().height() - 1)
          << "squeezed: " << w->objectName().toStdString();
    }
    const QImage shot = visitorWin.grab().toImage();
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    shot.save(QString("%1/%2.png").arg(dir, name));
  }
};

TEST_F(VisitorLooksTest, TwoGuestsTheCardAndAnAvatarBubble) {
  visitorWin.setObjectName("visitorShot");
  // The background colour makes the window's edges visible in saved pictures.
  visitorWin.setStyleSheet(visitorWin.styleSheet() + "QWidget#visitorShot { background: #9bb; }");
  visitorWin.show();
  QJsonObject trip = visitor(1005, "七七", "布丁", "trip");
  trip.insert("stay_until", double(loop.wallMs()) / 1000 + 600);
  trip.insert("trip_id", 77);
  trip.insert("phrases", QJsonArray{"玩得开心", "早点回家", "下次再来"});
  arrive({visitor(1002, "阿花", "豆豆", "pet"), trip});
  ASSERT_TRUE(runUntil(Phase::stay));
  loop.advance(100);
  check("two-greeting");
  // The drawn guests show: opaque pixels in both boxes.
  const QImage img = vw().stage()->grab().toImage();
  // Samples every second pixel of each guest's box. More than 300 fully opaque samples means the
  // sprite was drawn.
  for (size_t i = 0; i < 2; ++i) {
    const actor::BoxGeometry b = vw().boxOf(i);
    int opaque = 0;
    for (int y = int(b.y); y < int(b.y + b.h); y += 2)
      for (int x = int(b.x); x < int(b.x + b.w); x += 2) opaque += qAlpha(img.pixel(x, y)) == 255;
    EXPECT_GT(opaque, 300) << "guest " << i;
  }
  vw().showCard(1);
  loop.advance(50);
  check("trip-card");
  // The card is hidden and the guests revoked before the next arrival, so the avatar pictures
  // start from an empty window.
  vw().card().hide();
  vw().revoke();

  // A visitor without a pet. The first picture is taken 2 s in, while the visitor is still
  // walking, before the stay phase.
  arrive({visitor(1003, "一位名字特别特别长的小林同学", {}, "pet")});
  loop.advance(2000);
  check("avatar-walking");
  ASSERT_TRUE(runUntil(Phase::stay));
  vw().showCard(0);
  loop.advance(50);
  check("avatar-card");
}

}  // namespace
}  // namespace kv::test
