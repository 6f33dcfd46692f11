// The bubbles and cards of visits and trips as drawn: nothing leaves its view or the window, no
// line is squeezed, and with KV_SHOT_DIR set each is written there as a picture.
#include <QDir>
#include <QJsonArray>

#include "tests/pet_visits/visits_fixture.h"

namespace kv::test {
namespace {

// Adds one check that is run after each view of the visits and trips is brought up.
class VisitsLooksTest : public VisitsFixture {
 public:
  // Both views are checked, and at least one must be shown. Every child visible within its view
  // must lie inside the window and be no shorter than its minimum size hint, allowing one pixel.
  // When KV_SHOT_DIR is set, the whole window is saved there as <name>.png.
  void check(const QString& name) {
    SCOPED_TRACE(name.toStdString());
    // Lets pending posted events, such as layout requests, run so the children's geometry is
    // current before it is measured.
    QCoreApplication::processEvents();
    bool any = false;
    for (QWidget* view : {views().bubbleView(), static_cast<QWidget*>(views().cardView())}) {
      if (!view || view->isHidden()) continue;
      any = true;
      for (QWidget* w : view->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(view)) continue;
        const QRect g(w->mapTo(&window, QPoint()), w->size());
        EXPECT_TRUE(window.rect().contains(g)) << w->objectName().toStdString();
        EXPECT_GE(w->height(), w->minimumSizeHint().height() - 1)
            << "squeezed: " << w->objectName().toStdString();
      }
    }
    EXPECT_TRUE(any);
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    window.grab().save(QString("%1/%2.png").arg(dir, name));
  }
};

TEST_F(VisitsLooksTest, EveryViewOfVisitsAndTrips) {
  // The object name lets the selector paint only the window itself, so the saved pictures show a
  // background around the views.
  window.setObjectName("petShot");
  window.setStyleSheet(window.styleSheet() + "QWidget#petShot { background: #9bb; }");
  window.show();
  bootWith();
  // Visits that arrive while do-not-disturb is on are held. Lifting it and advancing 50 ms brings
  // up the held-visits bubble. The four visits cover the kinds home, home, pet and trip.
  parts->sleep.setDnd(double(loop.wallMs() + 3600000));
  syncWith({{"visitors", QJsonArray{visitJson(1002, "阿花", "豆豆"), visitJson(1003, "小林"),
                                    visitJson(1004, "木木", "年糕", "pet"),
                                    visitJson(1005, "七七", "布丁", "trip")}}});
  parts->sleep.setDnd(0);
  loop.advance(50);
  check("held-visits");
  // Clicking the bubble replaces it with the card that lists the held visits.
  views().bubbleClicked();
  loop.advance(50);
  check("visits-card");
  views().hideCard();

  // One friend per status (desktop, app, home and closed), so the card draws each status line and
  // both button texts.
  serve("trip/friends",
        QJsonObject{
            {"remaining", 4},
            {"minutes", 10},
            {"friends",
             QJsonArray{
                 QJsonObject{{"pet_id", 201},
                             {"name", "豆豆"},
                             {"owner_name", "阿花"},
                             {"status", "desktop"}},
                 QJsonObject{
                     {"pet_id", 202}, {"name", "可乐"}, {"owner_name", "小林"}, {"status", "app"}},
                 QJsonObject{
                     {"pet_id", 203}, {"name", "年糕"}, {"owner_name", "木木"}, {"status", "home"}},
                 QJsonObject{{"pet_id", 204},
                             {"name", "布丁"},
                             {"owner_name", "七七"},
                             {"status", "closed"}}}}});
  parts->trips.showTripFriends();
  loop.advance(50);
  check("trip-friends");
  views().hideCard();

  // An "away" trip ending ten minutes ahead brings up the trip note.
  syncWith({{"trip", QJsonObject{{"state", "away"},
                                 {"ends_at", nowS() + 600},
                                 {"host_pet_name", "豆豆"},
                                 {"mode", "desktop"}}}});
  loop.advance(600);
  check("trip-note");

  // A "back" trip with flowers, pats and a message, so the report draws its title, the full sub
  // line and the quoted line.
  syncWith({{"trip", QJsonObject{{"state", "back"},
                                 {"host_pet_name", "豆豆"},
                                 {"host_name", "阿花"},
                                 {"minutes", 10},
                                 {"flowers", 2},
                                 {"pats", 5},
                                 {"message", "下次再来玩呀"}}}});
  loop.advance(600);
  check("trip-report");
}

}  // namespace
}  // namespace kv::test
