// The visitor window of the real program on a real X server, bound to the local stand-in
// service: a friend's pet and a visitor without a pet walk in beside the pet, the window takes
// the mouse only over them, a click opens the card and "摸摸它" reaches the service, and a
// revocation makes them vanish. Three visitors at once come two at a time, a click beside them
// reaches the window below, and the pet put down under a guest still takes its own clicks.
// Visits during quiet time wait for the pet to wake, and a second visit that day stays away.
// The pet goes on trips from its menu, is called home, and comes home with the report when the
// trip ends. Pictures of each step go to KV_SHOT_DIR.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QRasterWindow>
#include <algorithm>

#include "tests/e2e/standin_pet_fixture.h"

using namespace kv::e2e;

namespace {

const QString kVisitorTitle = QStringLiteral("来访的宠物");
constexpr QSize kVisitorSize(300, 300);
const QColor kMenuItem(0xf7, 0xf6, 0xf2);
const QColor kBell(250, 210, 60);  // the visiting pets wear it, the account's pet does not

class VisitorE2E : public StandinPetE2E {
 protected:
  // Syncs every 2 s, quiet or not, so that each step shows soon. The pet stands still on the
  // floor (no roaming, no perching) where guests coming from the right edge stop beside it
  // after a short walk, and its first-start hint has been seen.
  VisitorE2E()
      : StandinPetE2E(QStringLiteral("visitor-"),
                      {"--poll-seconds", "2", "--idle-poll-seconds", "2"},
                      {{"kv-desktop-roam", "0"},
                       {"kv-desktop-perch", "0"},
                       {"kv-desktop-x", "1415"},
                       {"kv-desktop-tips", QString::fromUtf8(kv::build::kAppVersion)}}) {}

  QString visitorWindow() const { return findWindow(kVisitorTitle, kVisitorSize); }

  // Bound at the bind window's code, without notices to bubble; the first sync only takes the
  // visit cursor.
  bool bind() {
    service.control("close", {{"all", true}});
    return waitFor(
        [&] {
          service.control("confirm", {});
          return !service.requestsTo("sync").isEmpty();
        },
        30000);
  }
  // The account's violet dog stands in the pet window.
  bool accountPetShown() {
    return waitFor([&] { return countColour(driver.petShot(), kDogFur, 12, kPetArea) > 300; },
                   20000);
  }
  // Waits until `more` syncs have run after now.
  bool syncsPass(int more) {
    const qsizetype from = service.requestsTo("sync").size();
    return waitFor([&] { return service.requestsTo("sync").size() >= from + more; }, 15000);
  }
  // Waits until the visitor window `id` stood still for a moment; its place then.
  QRect standing(const QString& id, int ms = 30000) {
    QRect at;
    waitFor(
        [&] {
          const QRect before = windowRect(id);
          QTest::qWait(300);
          return before.isValid() && windowRect(id) == before && (at = before).isValid();
        },
        ms);
    return at;
  }
  // Clicks in the pet window at a point as a person would, with the given button.
  bool clickPetWith(QPoint at, const QString& button) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      const QRect before = driver.pet();
      xdo({"mousemove", QString::number(before.x() + at.x()),
           QString::number(before.y() + at.y())});
      if (waitFor([&] { return underMouse() != driver.rootId; }, 2000) &&
          driver.pet().topLeft() == before.topLeft()) {
        xdo({"click", button});
        QTest::qWait(100);
        xdo({"mousemove", "5", "5"});
        return true;
      }
    }
    return false;
  }
  // Opens the pet's menu with a right click on the pet (at a point of the pet window); the rows
  // of its items, top to bottom.
  std::vector<std::vector<QRect>> openMenu(const QString& shot = {}, QPoint at = {130, 240}) {
    std::vector<std::vector<QRect>> rows;
    for (int attempt = 0; attempt < 3 && rows.empty(); ++attempt) {
      if (!clickPetWith(at, "3")) continue;
      QImage img;
      if (waitFor([&] { return countColour(img = driver.petShot(), kMenuItem, 2) > 2000; }, 4000)) {
        QTest::qWait(300);
        rows = menuRows(img = driver.petShot(shot));
      }
    }
    return rows;
  }
  // Menu items: boxes of the item colour, grouped in rows.
  static std::vector<std::vector<QRect>> menuRows(const QImage& img) {
    std::vector<std::vector<QRect>> rows;
    int top = -1;
    for (int y = 0; y <= img.height(); ++y) {
      const bool any =
          y < img.height() && countColour(img, kMenuItem, 2, QRect(0, y, img.width(), 1)) > 20;
      if (any && top < 0) top = y;
      if (any || top < 0) continue;
      // The band's middle line holds each item's full width (the corners are rounded).
      const int mid = (top + y - 1) / 2;
      std::vector<QRect> items;
      for (int x = 0; x < img.width(); ++x) {
        if (!near(img.pixel(x, mid), kMenuItem, 2)) continue;
        int end = x;
        while (end + 1 < img.width() && near(img.pixel(end + 1, mid), kMenuItem, 2)) ++end;
        // Icons and texts break an item's colour: runs close together are one item.
        if (!items.empty() && x - items.back().right() < 40) {
          items.back().setRight(end);
        } else if (end - x >= 6) {
          items.push_back(QRect(x, top, end - x + 1, y - top));
        }
        x = end;
      }
      if (y - top >= 14 && !items.empty()) rows.push_back(items);
      top = -1;
    }
    return rows;
  }
  // The topmost button of colour `c` in the picture: its box; empty when there is none.
  static QRect firstButton(const QImage& img, QColor c, QRect area = {}) {
    const QRect all = boxOf(img, c, 4, area);
    if (all.isEmpty()) return {};
    const int y = std::min(all.top() + 6, all.bottom());
    int x0 = -1, x1 = -1;
    for (int x = all.left(); x <= all.right(); ++x) {
      if (!near(img.pixel(x, y), c, 4)) {
        if (x0 >= 0 && x - x1 > 6) break;
        continue;
      }
      if (x0 < 0) x0 = x;
      x1 = x;
    }
    int y1 = y;
    while (y1 + 1 < img.height() && near(img.pixel((x0 + x1) / 2, y1 + 1), c, 4)) ++y1;
    return QRect(x0, all.top(), x1 - x0 + 1, y1 - all.top() + 1);
  }
  // A click on the guest whose fur shows in `area` of `shown` (the visitor window at `at`)
  // opens its card: the window's picture with the card, or a null picture when it did not.
  QImage openGuestCard(const QImage& shown, const QRect& at, const QRect& area) {
    const QRect dog = boxOf(shown, kDogFur, 12, area);
    if (dog.isEmpty()) {
      ADD_FAILURE() << "no guest to click";
      return {};
    }
    xdo({"mousemove", QString::number(at.x() + dog.center().x()),
         QString::number(at.y() + dog.bottom() - 4)});
    if (!waitFor([&] { return underMouse() != driver.rootId; }, 2000)) {
      ADD_FAILURE() << "the guest takes no mouse";
      return {};
    }
    xdo({"click", "1"});
    QImage card;
    if (!waitFor([&] { return !boxOf(card = screenShot(at), kAmber, 4).isEmpty(); }, 5000)) {
      ADD_FAILURE() << "no card";
      return {};
    }
    return card;
  }
  // Presses the card's first action ("摸摸它", amber) in the picture `card` of the window at `at`.
  void pressFirstAction(const QImage& card, const QRect& at) {
    const QRect pat = boxOf(card, kAmber, 4);
    xdo({"mousemove", QString::number(at.x() + pat.center().x()),
         QString::number(at.y() + pat.center().y())});
    QTest::qWait(200);
    xdo({"click", "1"});
  }
  // What a person sees of the pet and its guests: the bottom of the screen around both.
  QImage scene(const QString& name, const QRect& guests = {}) {
    QRect r = driver.pet();
    if (guests.isValid()) r = r.united(guests);
    r = r.adjusted(-20, -20, 20, 0).intersected(QRect(0, 0, 1920, 1080));
    return driver.shot(r, name);
  }
};

// A plain window of another program: counts the clicks it gets.
class PlainWindow : public QRasterWindow {
 public:
  int presses = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRect(QPoint(0, 0), size()), QColor(40, 120, 60));
  }
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A visit of the stand-in's next friend (豆豆, 可乐, 年糕 in turn) with the shortest stay, 20 s.
QJsonObject shortVisit() {
  return QJsonObject{{"stay_until", double(QDateTime::currentSecsSinceEpoch() + 1)}};
}

TEST_F(VisitorE2E, VisitorsWalkInTakeTheMouseOnlyOverThemselvesAndVanishOnRevocation) {
  ASSERT_TRUE(bind()) << "not bound";
  EXPECT_TRUE(visitorWindow().isEmpty()) << "hidden while nobody visits";
  service.control(
      "visitor",
      {{"visitors",
        QJsonArray{QJsonObject{}, QJsonObject{{"pet", QJsonValue()},
                                              {"visitor", QJsonObject{{"user_id", 3001},
                                                                      {"nickname", "路人甲"},
                                                                      {"avatar", ""}}}}}}});
  QString id;
  ASSERT_TRUE(waitFor([&] { return !(id = visitorWindow()).isEmpty(); }, 30000))
      << "no visitor window";
  // Walking in along the bottom of the screen, then standing.
  QRect at = windowRect(id);
  EXPECT_EQ(at.bottom() + 1, 1080);
  ASSERT_TRUE(waitFor(
      [&] {
        const QRect before = windowRect(id);
        QTest::qWait(300);
        return windowRect(id) == before && (at = before).isValid();
      },
      30000))
      << "never stopped";
  QTest::qWait(2500);  // the greeting's happy play is over
  const QImage standing = driver.shot(at, "standing");
  EXPECT_GT(countColour(standing, kDogFur, 12), 300) << "the friend's pet is drawn";
  EXPECT_GT(countColour(standing, Qt::white, 4, QRect(0, 230, 300, 70)), 500)
      << "the avatar bubble shows";

  // The mouse reaches what lies below everywhere but over the guests and their tags.
  xdo({"mousemove", QString::number(at.x() + 150), QString::number(at.y() + 20)});
  EXPECT_TRUE(waitFor([&] { return underMouse() == driver.rootId; }, 2000))
      << "the empty top of the window takes the mouse";
  const QImage card = openGuestCard(standing, at, QRect(0, 150, 300, 150));
  ASSERT_FALSE(card.isNull());
  driver.shot(at, "card");
  pressFirstAction(card, at);
  ASSERT_TRUE(waitFor([&] { return !service.requestsTo("visitorAct").isEmpty(); }, 5000))
      << "the pat never reached the service";
  EXPECT_EQ(StandinControl::bodyOf(service.requestsTo("visitorAct").last()).value("kind"), "pat");
  QTest::qWait(300);
  driver.shot(at, "patted");
  xdo({"mousemove", "5", "5"});

  // A revocation reaches the visitor window through the pet's next sync: nobody walks out.
  service.control("revoke", {{"reason_text", "已在手机上解除这台电脑的绑定"}});
  EXPECT_TRUE(waitFor([&] { return visitorWindow().isEmpty(); }, 20000)) << "still visiting";
}

TEST_F(VisitorE2E, ThreeVisitorsComeTwoAtATimeAndClicksBesideThemReachTheWindowBelow) {
  ASSERT_TRUE(bind()) << "not bound";
  ASSERT_TRUE(accountPetShown());
  service.control("visitor", {{"visitors", QJsonArray{shortVisit(), shortVisit(), shortVisit()}}});
  QString id;
  ASSERT_TRUE(waitFor([&] { return !(id = visitorWindow()).isEmpty(); }, 20000))
      << "no visitor window";
  const QRect at = standing(id);
  ASSERT_TRUE(at.isValid()) << "never stopped";
  EXPECT_EQ(at.bottom() + 1, 1080) << "on the floor line";
  EXPECT_GE(at.left(), driver.pet().left() + 130) << "beside the pet, on its outer side";
  // Two guests greet the pet, one in each half of the window.
  const QImage two = driver.shot(at, "three-first-two");
  scene("greeting", at);
  EXPECT_GT(countColour(two, kDogFur, 12, QRect(0, 150, 150, 150)), 300) << "no first guest";
  EXPECT_GT(countColour(two, kDogFur, 12, QRect(150, 150, 150, 150)), 300) << "no second guest";
  EXPECT_GT(countColour(two, kBell, 6), 50) << "the guests wear no bells";

  // Another program's window under the empty top of the visitor window gets the click there.
  PlainWindow plain;
  plain.setFlags(Qt::Window | Qt::FramelessWindowHint);
  plain.setGeometry(at.x() + 80, at.y() + 20, 140, 80);
  plain.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
  xdo({"mousemove", QString::number(at.x() + 150), QString::number(at.y() + 60)});
  ASSERT_TRUE(waitFor([&] { return underMouse() != driver.rootId; }, 2000));
  xdo({"click", "1"});
  EXPECT_TRUE(waitFor([&] { return plain.presses == 1; }, 3000))
      << "the click beside the guests did not reach the window below";
  plain.hide();

  // A click on the first guest opens its card.
  const QImage card = openGuestCard(two, at, QRect(0, 150, 150, 150));
  ASSERT_FALSE(card.isNull());
  scene("card", at);
  // "摸摸它": the card says the answer and closes, and the guests may leave.
  pressFirstAction(card, at);
  ASSERT_TRUE(waitFor([&] { return !service.requestsTo("visitorAct").isEmpty(); }, 5000))
      << "the pat never reached the service";
  xdo({"mousemove", "5", "5"});

  // The third walks in alone once the two have walked out, and stands in the window's middle.
  ASSERT_TRUE(waitFor(
      [&] {
        const QString now = visitorWindow();
        if (now.isEmpty()) return false;
        const QImage img = screenShot(windowRect(now));
        const QRect fur = boxOf(img, kDogFur, 12, QRect(0, 150, 300, 150));
        return countColour(img, kDogFur, 12, QRect(0, 150, 300, 150)) > 300 && fur.width() < 140 &&
               std::abs(fur.center().x() - 150) < 40 && windowRect(now).left() == at.left();
      },
      60000))
      << "the third did not come alone";
  const QRect alone = windowRect(visitorWindow());
  driver.shot(alone, "three-then-one");

  // The pet carried under the guest and put down there, slowly so that it is not thrown: a
  // right click where the two overlap opens the pet's menu, not the guest's card.
  const QRect from = driver.pet();
  xdo({"mousemove", QString::number(from.x() + 130), QString::number(from.y() + 240)});
  ASSERT_TRUE(waitFor([&] { return underMouse() != driver.rootId; }, 2000));
  xdo({"mousedown", "1"});
  QTest::qWait(100);
  const int toX = alone.x() + 150;
  for (int x = from.x() + 130; x != toX;) {
    x = std::min(toX, x + std::max(1, std::min(25, (toX - x) / 2)));
    xdo({"mousemove", QString::number(x), QString::number(from.y() + 240)});
    QTest::qWait(40);
  }
  QTest::qWait(300);
  xdo({"mouseup", "1"});
  QTest::qWait(1000);
  const QRect put = driver.pet();
  // Medium boxes: 64 px either side of the middle of each window.
  const int left = std::max(put.center().x(), alone.center().x()) - 64;
  const int right = std::min(put.center().x(), alone.center().x()) + 64;
  ASSERT_GT(right - left, 40) << "the pet was not put down under the guest: " << put.x()
                              << " beside " << alone.x();
  scene("put-down-under-guest", alone);
  EXPECT_GE(openMenu("menu-under-guest", {(left + right) / 2 - put.x(), 240}).size(), 3u)
      << "the guest took the pet's right click";
  scene("menu-under-guest", alone);
}

TEST_F(VisitorE2E, VisitsWaitThroughQuietTimeAndTripsGoFromTheMenu) {
  ASSERT_TRUE(bind()) << "not bound";
  ASSERT_TRUE(accountPetShown());

  // "让它安静 1 小时", the last item: a visit meanwhile waits.
  auto rows = openMenu("quiet-menu");
  ASSERT_GE(rows.size(), 3u) << "no menu";
  ASSERT_TRUE(clickPetWith(rows.back().front().center(), "1"));
  QTest::qWait(300);
  service.control(
      "visitor",
      {{"visitor", QJsonObject{{"user_id", 1005}, {"nickname", "七七"}, {"avatar", ""}}}});
  ASSERT_TRUE(syncsPass(2));
  EXPECT_TRUE(visitorWindow().isEmpty()) << "walked in during quiet time";

  // Woken with "叫醒它", the first item: after the pet's answer, the bubble of the visits.
  rows = openMenu("asleep-menu");
  ASSERT_GE(rows.size(), 4u) << "no menu with 叫醒它";
  ASSERT_TRUE(clickPetWith(rows.front().front().center(), "1"));
  ASSERT_TRUE(waitFor(
      [&] {
        const QImage img = driver.petShot();
        return boxOf(img, Qt::white, 4, kBubbleArea).width() >= 205 &&
               countColour(img, kDot, 16, kBubbleArea) > 20;
      },
      10000))
      << "no bubble of the visits that waited";
  const QRect held = boxOf(driver.petShot("held-visits"), Qt::white, 4, kBubbleArea);
  ASSERT_TRUE(driver.clickPet(held.center()));
  EXPECT_TRUE(waitFor([&] { return !boxOf(driver.petShot(), kAmber, 4).isEmpty(); }, 5000))
      << "no visits card";
  driver.petShot("visits-card");
  EXPECT_TRUE(visitorWindow().isEmpty());

  // Off on a trip from the menu: "去串门…", then "去串门" at the first friend.
  const auto tripAway = [&](const QString& tag) {
    auto menu = openMenu();
    ASSERT_GE(menu.size(), 3u) << "no menu";
    ASSERT_TRUE(clickPetWith(menu[menu.size() - 2].front().center(), "1"));
    QRect go;
    ASSERT_TRUE(
        waitFor([&] { return !(go = firstButton(driver.petShot(), kAmber)).isEmpty(); }, 8000))
        << "no friends card";
    driver.petShot(tag + "friends");
    const int leftFrom = driver.pet().left();
    const qsizetype started = service.requestsTo("trip/start").size();
    ASSERT_TRUE(driver.clickPet(go.center()));
    ASSERT_TRUE(waitFor([&] { return service.requestsTo("trip/start").size() > started; }, 5000));
    EXPECT_EQ(StandinControl::bodyOf(service.requestsTo("trip/start").last())
                  .value("host_pet_id")
                  .toInt(),
              201)
        << "not off to the first friend, 豆豆";
    ASSERT_TRUE(waitFor([&] { return driver.pet().left() > leftFrom + 40; }, 8000))
        << "the pet did not walk off";
    // Away: no pet to see, only the trip note at the screen's edge with "叫它回家".
    ASSERT_TRUE(waitFor(
        [&] {
          const QImage img = driver.petShot();
          return countColour(img, kDogFur, 12) == 0 && countColour(img, Qt::white, 4) > 1500 &&
                 !boxOf(img, kAmber, 4).isEmpty();
        },
        15000))
        << "no trip note";
    QTest::qWait(300);
    driver.shot(driver.pet().intersected(QRect(0, 0, 1920, 1080)), tag + "note");
    EXPECT_LT(driver.pet().left() + boxOf(driver.petShot(), kAmber, 4).right(), 1916)
        << "叫它回家 cut by the screen's edge";
  };
  // Home: the pet with its report, the whole window (and so the report) on screen.
  const auto cameHome = [&] {
    return waitFor(
               [&] {
                 const QImage img = driver.petShot();
                 return countColour(img, kDogFur, 12, kPetArea) > 300 &&
                        countColour(img, Qt::white, 4, kBubbleArea) > 2000;
               },
               15000) &&
           driver.pet().right() < 1920;
  };
  tripAway("trip-1-");
  ASSERT_TRUE(driver.clickPet(boxOf(driver.petShot(), kAmber, 4).center()));
  ASSERT_TRUE(waitFor([&] { return !service.requestsTo("trip/recall").isEmpty(); }, 5000));
  ASSERT_TRUE(cameHome()) << "not home after the recall";
  driver.petShot("trip-1-recalled");

  tripAway("trip-2-");
  service.control("trip/end", {{"flowers", 2}, {"pats", 5}, {"message", "下次再来玩！"}});
  ASSERT_TRUE(cameHome()) << "not home when the trip ended";
  scene("homecoming");

  // The one who came during quiet time again, with someone new: only the new one walks in.
  service.control(
      "visitor",
      {{"visitors",
        QJsonArray{
            QJsonObject{
                {"visitor", QJsonObject{{"user_id", 1005}, {"nickname", "七七"}, {"avatar", ""}}}},
            QJsonObject{
                {"pet", QJsonValue()},
                {"visitor",
                 QJsonObject{{"user_id", 3002}, {"nickname", "路人乙"}, {"avatar", ""}}}}}}});
  QString id;
  ASSERT_TRUE(waitFor([&] { return !(id = visitorWindow()).isEmpty(); }, 20000));
  const QRect at = standing(id);
  const QImage alone = driver.shot(at, "again-and-new");
  // (The user's own pet may stand behind the window; only the guests wear bells.)
  EXPECT_EQ(countColour(alone, kBell, 6), 0) << "the second visit of the day walked in";
  EXPECT_GT(countColour(alone, Qt::white, 4, QRect(0, 230, 300, 70)), 500) << "no avatar bubble";
}

}  // namespace
