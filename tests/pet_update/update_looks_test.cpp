// The sign and the update card as they are drawn: the board on its stick, the small sign, and
// the normal, ready and forced cards inside the window. With KV_SHOT_DIR set the window is
// written there as a picture of each state.
#include <QDir>
#include <QFrame>

#include "tests/pet_update/update_fixture.h"

namespace kv::test {
namespace {

class UpdateLooksTest : public UpdateFixture {
 public:
  void check(const QString& name) {
    SCOPED_TRACE(name.toStdString());
    QCoreApplication::processEvents();
    for (QWidget* view : {views().bubbleView(), static_cast<QWidget*>(views().cardView())}) {
      if (!view || view->isHidden()) continue;
      EXPECT_TRUE(window.rect().contains(view->geometry())) << "inside the window";
      for (QWidget* w : view->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(view)) continue;
        const QRect g(w->mapTo(view, QPoint()), w->size());
        EXPECT_TRUE(view->rect().contains(g))
            << w->metaObject()->className() << " " << w->objectName().toStdString();
      }
    }
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    window.grab().save(QString("%1/update-%2.png").arg(dir, name));
  }
  QWidget* bubblePart(const char* name) { return views().bubbleView()->findChild<QWidget*>(name); }
};

TEST_F(UpdateLooksTest, TheSignAndTheCards) {
  window.setAttribute(Qt::WA_TranslucentBackground);
  window.setObjectName("petShot");
  window.setStyleSheet(window.styleSheet() + "QWidget#petShot { background: #9bb; }");
  window.show();
  boot();

  available(updateJson("1.2.0", "新增换装：圣诞帽和围巾；修复偶尔掉线的问题；走路动画更流畅"));
  check("sign");
  // A board of at least 150 px on a 4 x 12 px stick under its middle.
  QWidget* board = bubblePart("bubble");
  QWidget* stick = bubblePart("tail");
  ASSERT_TRUE(board && stick);
  EXPECT_GE(board->width(), 150);
  EXPECT_EQ(stick->size(), QSize(4, 12));
  EXPECT_EQ(stick->geometry().center().x(), board->geometry().center().x());
  EXPECT_EQ(stick->y(), board->geometry().bottom() + 1);
  const QImage shot = views().bubbleView()->grab().toImage();
  const QPoint inside(board->x() + 5, board->geometry().center().y());  // left of the text
  EXPECT_EQ(shot.pixelColor(inside), QColor("#fff6dc")) << "pale yellow";
  EXPECT_EQ(shot.pixelColor(board->x(), board->geometry().center().y()), QColor("#8a5a00"))
      << "a brown border";
  EXPECT_EQ(shot.pixelColor(stick->geometry().center()), QColor("#8a5a00")) << "a brown stick";

  loop.advance(16000);
  check("sign-mini");
  EXPECT_EQ(stick->size(), QSize(4, 12));

  views().bubbleClicked();
  check("card");
  ready(updateJson("1.2.0"));
  check("ready-sign");
  views().bubbleClicked();
  check("card-ready");

  serveMinimum("1.1.0");
  bridge.answer("update_check", updateJson("1.2.0", "修复安全问题"));
  parts->sync.loadSession();
  loop.advance(50);
  check("card-forced");
  bridge.refuse("update_install", "offline");
  clickCard("现在更新");
  check("card-failed");
}

}  // namespace
}  // namespace kv::test
