// Living with the bound pet, in the real program on a real X server against the local stand-in
// service, driven with the mouse as a person would: a double tap opens the menu, "喂一口"
// reaches the service, rubbing the pointer over the pet shows hearts and sends one batched
// petting, three fetch games bring the ball back and tire the pet; and the settings window,
// opened from the menu, resizes the pet, keeps it in place, saves a notice category on the
// service and unbinds. Pictures of each step go to KV_SHOT_DIR.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include "tests/e2e/standin_pet_fixture.h"

using namespace kv::e2e;

namespace {

const QString kBindTitle = QStringLiteral("绑定桌面宠物");
const QString kSettingsTitle = QStringLiteral("桌面宠物设置");
const QString kUnbindTitle = QStringLiteral("解除绑定");
const QColor kMenuItem(0xf7, 0xf6, 0xf2);
const QColor kRed(0xe8, 0x55, 0x3f);  // the ball
const QColor kSwitchOn(0x4a, 0x93, 0x65);
const QColor kPills(0xf1, 0xf0, 0xec);
const QColor kTabOn(0xeb, 0xe8, 0xe0);
const QColor kDanger(0xfd, 0xec, 0xeb);

class CareE2E : public StandinPetE2E {
 protected:
  CareE2E() : StandinPetE2E(QStringLiteral("care-")) {}

  QImage petShot(const QString& name = {}) { return driver.petShot(name); }
  QJsonArray acts(const QString& action) {
    QJsonArray out;
    for (const QJsonValue& r : service.requestsTo("act"))
      if (StandinControl::bodyOf(r).value("action") == action) out.append(r);
    return out;
  }

  // Bound at the bind window's first code with no notices waiting, the bind window closed and
  // the account's dog on screen.
  void bind() {
    service.control("close", {{"all", true}});
    ASSERT_TRUE(waitFor(
        [&] {
          service.control("confirm", {});
          return !service.requestsTo("sync").isEmpty();
        },
        30000))
        << "not bound";
    firstCode = service.control("state", {}, false).object().value("last_code").toString();
    // "好的" on the bind window's done page.
    waitFor(
        [&] {
          const QString id = findWindow(kBindTitle);
          if (id.isEmpty()) return true;
          const QRect r = windowRect(id);
          const QRect b = boxOf(screenShot(r), kAmber, 6);
          if (!b.isEmpty()) click(r.topLeft() + b.center());
          QTest::qWait(300);
          return false;
        },
        8000);
    ASSERT_TRUE(waitFor([&] { return countColour(petShot(), kDogFur, 12, kPetArea) > 300; }, 20000))
        << "the account pet never showed";
  }

  // The hearts fade as they float up: red blended into what lies below.
  static int reddish(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        n += qRed(p) - qGreen(p) > 70 && qRed(p) - qBlue(p) > 70;
      }
    return n;
  }

  // The switches that are on in `area` of the page, from the top.
  static std::vector<QRect> switchesOn(const QImage& page, QRect area) {
    std::vector<QRect> out;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      if (countColour(page, kSwitchOn, 2, QRect(area.left(), y, area.width(), 1)) == 0) continue;
      out.push_back(boxOf(page, kSwitchOn, 2, QRect(area.left(), y, area.width(), 22)));
      y += 24;
    }
    return out;
  }

  static void click(QPoint at) {
    xdo({"mousemove", QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(150);
    xdo({"click", "1"});
    QTest::qWait(150);
  }

  // The middle of the dog on screen; null when it is not drawn.
  QPoint dogOnScreen() {
    const QRect at = driver.pet();
    const QRect dog =
        boxOf(screenShot(at), kDogFur, 12, QRect(0, kBoxTop, at.width(), at.height()));
    return dog.isEmpty() ? QPoint() : at.topLeft() + dog.center();
  }

  // A double tap on the dog once the window takes the mouse there and stands still; then the
  // menu's items, one rectangle each (window pixels) in the grid's reading order.
  std::vector<QRect> openMenu(const QString& shotName = {}) {
    std::vector<QRect> items;
    for (int attempt = 0; attempt < 4 && items.empty(); ++attempt) {
      const QRect before = driver.pet();
      const QPoint dog = dogOnScreen();
      if (dog.isNull()) continue;
      xdo({"mousemove", QString::number(dog.x()), QString::number(dog.y())});
      if (!waitFor([&] { return underMouse() != driver.rootId; }, 2000) ||
          driver.pet().topLeft() != before.topLeft())
        continue;
      xdo({"click", "--repeat", "2", "--delay", "90", "1"});
      QImage menu;
      if (!waitFor([&] { return countColour(menu = petShot(), kMenuItem, 1) > 2000; }, 3000))
        continue;
      QTest::qWait(150);
      menu = petShot(shotName);
      items = menuItems(menu);
    }
    return items;
  }

  // The items are pale rounded boxes in two columns; wide ones span both.
  static std::vector<QRect> menuItems(const QImage& menu) {
    const QRect grid = boxOf(menu, kMenuItem, 1);
    std::vector<QRect> out;
    const int mid = grid.center().x();
    auto runs = [&](int x) {
      std::vector<std::pair<int, int>> r;
      int start = -1;
      for (int y = grid.top(); y <= grid.bottom() + 1; ++y) {
        const bool in = y <= grid.bottom() && near(menu.pixel(x, y), kMenuItem, 1);
        if (in && start < 0) start = y;
        if (!in && start >= 0) {
          if (y - start > 12) r.emplace_back(start, y - 1);
          start = -1;
        }
      }
      return r;
    };
    // Down the items' left padding, clear of icons and labels; a wide item is pale across the
    // middle of the grid too, above its label, which may reach past the middle.
    const int right = mid + 8;
    for (const auto& [top, bottom] : runs(grid.left() + 4)) {
      const int y = (top + bottom) / 2;
      if (near(menu.pixel(mid, top + 3), kMenuItem, 1)) {
        out.emplace_back(QPoint(grid.left(), top), QPoint(grid.right(), bottom));
      } else {
        out.emplace_back(QPoint(grid.left(), top), QPoint(mid - 2, bottom));
        if (near(menu.pixel(right, y), kMenuItem, 1))
          out.emplace_back(QPoint(mid + 2, top), QPoint(grid.right(), bottom));
      }
    }
    return out;
  }

  // Clicks a menu item; the pointer then rests above the pet, where it lets the clicks through.
  void pick(const QRect& item) {
    const QRect at = driver.pet();
    click(at.topLeft() + item.center());
    rest();
  }
  void rest() {
    const QRect at = driver.pet();
    xdo({"mousemove", QString::number(at.center().x()), QString::number(at.top() + 20)});
  }

  QString firstCode;
};

// Bound, not asleep, no member expression: 摸摸 喂一口 / 扔个球 设置 / 去串门… / 让它安静 1 小时.
enum MenuAt { kPetItem, kFeedItem, kBallItem, kSettingsItem, kTripItem, kQuietItem, kItems };

TEST_F(CareE2E, FeedRubAndThreeFetchesUntilThePetIsTired) {
  bind();

  // A double tap opens the menu; "喂一口" is written to the service and answered with a hint.
  std::vector<QRect> items = openMenu("1-menu");
  ASSERT_EQ(items.size(), size_t(kItems)) << "menu items";
  service.control("requests/clear");
  pick(items[kFeedItem]);
  ASSERT_TRUE(waitFor([&] { return !acts("feed").isEmpty(); }, 8000)) << "no feed";
  EXPECT_EQ(StandinControl::bodyOf(acts("feed").first()).value("touch_count").toInt(), 1);
  EXPECT_TRUE(waitFor([&] { return PetDriver::bubbleWhite(petShot()) > 800; }, 5000))
      << "no answer shown";
  petShot("2-fed");
  ASSERT_TRUE(waitFor([&] { return PetDriver::bubbleWhite(petShot()) < 200; }, 6000));

  // Rubbing the pointer back and forth over the dog: hearts at once, and the strokes reach the
  // service as one petting with their number, ten seconds after the last.
  QPoint dog;
  ASSERT_TRUE(waitFor([&] { return !(dog = dogOnScreen()).isNull(); }, 3000));
  xdo({"mousemove", QString::number(dog.x()), QString::number(dog.y())});
  ASSERT_TRUE(waitFor([&] { return underMouse() != driver.rootId; }, 3000));
  for (int sweep = 0; sweep < 11; ++sweep) {
    const int x = dog.x() + (sweep % 2 ? 14 : -14);
    xdo({"mousemove", QString::number(x), QString::number(dog.y())});
    QTest::qWait(40);
  }
  QElapsedTimer sinceRub;
  sinceRub.start();
  EXPECT_GT(reddish(petShot("3-hearts")), 10) << "no hearts";
  xdo({"mousemove", "5", "5"});
  ASSERT_TRUE(waitFor([&] { return !acts("pet").isEmpty(); }, 16000)) << "no batched petting";
  EXPECT_GT(sinceRub.elapsed(), 8500) << "sent before the strokes had settled";
  QTest::qWait(1500);
  ASSERT_EQ(acts("pet").size(), 1) << "one request for the strokes";
  // Eleven sweeps make two strokes; a machine too busy to pass on every move may see one.
  const int strokes = StandinControl::bodyOf(acts("pet").first()).value("touch_count").toInt();
  EXPECT_TRUE(strokes == 2 || strokes == 1) << strokes;

  // Three fetch games: the ball rolls, the pet brings it back towards the pointer.
  for (int game = 1; game <= 3; ++game) {
    items = openMenu();
    ASSERT_EQ(items.size(), size_t(kItems)) << "menu for game " << game;
    pick(items[kBallItem]);
    ASSERT_TRUE(waitFor([&] { return countColour(petShot(), kRed, 16) > 40; }, 3000))
        << "no ball in game " << game;
    if (game == 1) {
      petShot("4-ball-rolling");
      // Picked up: in its mouth, well above the feet line where it rolled.
      EXPECT_TRUE(waitFor(
          [&] { return countColour(petShot(), kRed, 16, QRect(0, 215, 260, 50)) > 20; }, 10000))
          << "never carried";
      petShot("4-ball-carried");
    }
    ASSERT_TRUE(waitFor([&] { return acts("play").size() == game; }, 20000))
        << "game " << game << " never ended with the ball back";
    EXPECT_EQ(countColour(petShot(), kRed, 16, kPetArea), 0) << "the ball stays after the game";
  }
  // The fourth throw: too tired to play, it says so and lies down.
  items = openMenu();
  ASSERT_EQ(items.size(), size_t(kItems));
  pick(items[kBallItem]);
  ASSERT_TRUE(waitFor([&] { return PetDriver::bubbleWhite(petShot()) > 800; }, 3000))
      << "no tired hint";
  const QImage tired = petShot("5-tired");
  EXPECT_EQ(countColour(tired, kRed, 16, kPetArea), 0) << "a ball thrown when tired";
  QTest::qWait(1500);
  EXPECT_EQ(acts("play").size(), 3);
}

TEST_F(CareE2E, SettingsFromTheMenuResizeKeepStillSaveACategoryAndUnbind) {
  bind();
  std::vector<QRect> items = openMenu();
  ASSERT_EQ(items.size(), size_t(kItems)) << "menu items";
  pick(items[kSettingsItem]);
  QString id;
  ASSERT_TRUE(waitFor([&] { return !(id = findWindow(kSettingsTitle)).isEmpty(); }, 5000))
      << "no settings window";
  const QRect win = windowRect(id);
  ASSERT_EQ(win.size(), QSize(640, 520));
  QImage page;
  ASSERT_TRUE(
      waitFor([&] { return countColour(page = screenShot(win), kSwitchOn, 2) > 500; }, 5000));
  driver.shot(win, "settings-pet");

  // "大": the pet is drawn at the new size.
  const int furBefore = countColour(petShot(), kDogFur, 12);
  const QRect pills = boxOf(page, kPills, 1, QRect(140, 0, 500, 90));
  ASSERT_FALSE(pills.isEmpty()) << "no size pills";
  click(win.topLeft() + QPoint(pills.right() - pills.width() / 6, pills.center().y()));
  EXPECT_TRUE(waitFor([&] { return countColour(petShot(), kDogFur, 12) > furBefore * 1.4; }, 8000))
      << "the pet kept its size";
  petShot("settings-large");

  // "让它到处走" off: stored, and the pet stays where it is.
  const QRect content(140, 0, 500, 520);
  const std::vector<QRect> petSwitches = switchesOn(page, content);
  ASSERT_EQ(petSwitches.size(), 6u) << "five of 显示 and 自动更新";
  const QRect roam = petSwitches.front();
  click(win.topLeft() + roam.center());
  EXPECT_TRUE(waitFor([&] { return countColour(screenShot(win), kSwitchOn, 2, roam) == 0; }, 3000))
      << "the switch stayed on";
  QString prefsText;
  EXPECT_TRUE(waitFor(
      [&] {
        QDirIterator it(home.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
          QFile f(it.next());
          if (f.open(QIODevice::ReadOnly) && f.peek(1 << 16).contains("kv-desktop-roam")) {
            prefsText = QString::fromUtf8(f.readAll());
            return prefsText.contains("kv-desktop-roam=0");
          }
        }
        return false;
      },
      3000))
      << prefsText.toStdString();
  const QRect still = driver.pet();
  QTest::qWait(3000);
  EXPECT_EQ(driver.pet().topLeft(), still.topLeft()) << "roamed with roaming off";

  // "提醒": "聊天消息" off is saved on the service at once.
  const QRect tabOn = boxOf(screenShot(win), kTabOn, 1, QRect(0, 0, 140, 200));
  ASSERT_FALSE(tabOn.isEmpty()) << "no tab marked";
  const auto tab = [&](int i) {
    return win.topLeft() +
           QPoint(tabOn.center().x(), tabOn.center().y() + i * (tabOn.height() + 2));
  };
  click(tab(1));
  ASSERT_TRUE(waitFor([&] { return countColour(screenShot(win), kSwitchOn, 2) > 1500; }, 3000))
      << "no notice switches";
  page = driver.shot(win, "settings-notice");
  // The first switch: "聊天消息".
  const std::vector<QRect> noticeSwitches = switchesOn(page, content);
  ASSERT_FALSE(noticeSwitches.empty()) << "no chat switch";
  const QRect chat = noticeSwitches.front();
  service.control("requests/clear");
  click(win.topLeft() + chat.center());
  ASSERT_TRUE(waitFor([&] { return !service.requestsTo("settings").isEmpty(); }, 5000))
      << "the change never reached the service";
  EXPECT_EQ(StandinControl::bodyOf(service.requestsTo("settings").first()),
            (QJsonObject{{"categories", QJsonObject{{"chat", false}}}}));
  EXPECT_EQ(service.control("state", {}, false)
                .object()["device"]
                .toObject()["prefs"]
                .toObject()["categories"]
                .toObject()["chat"],
            false);

  // "账号": unbinding asks first; yes brings back the template pet and a new code.
  click(tab(2));
  QRect unbind;
  ASSERT_TRUE(
      waitFor([&] { return !(unbind = boxOf(screenShot(win), kDanger, 1)).isEmpty(); }, 3000))
      << "no 解除绑定 button";
  driver.shot(win, "settings-account");
  click(tab(3));
  QTest::qWait(300);
  driver.shot(win, "settings-about");
  click(tab(2));
  QTest::qWait(300);
  click(win.topLeft() + unbind.center());
  QString ask;
  ASSERT_TRUE(waitFor([&] { return !(ask = findWindow(kUnbindTitle)).isEmpty(); }, 5000))
      << "no question";
  driver.shot(windowRect(ask), "settings-unbind-question");
  // "否" is the default: the left of the two buttons is "是".
  xdo({"windowactivate", "--sync", ask});
  xdo({"key", "shift+Tab"});
  xdo({"key", "space"});
  ASSERT_TRUE(waitFor([&] { return !service.requestsTo("logout").isEmpty(); }, 5000))
      << "no logout";
  ASSERT_TRUE(waitFor(
      [&] {
        const QImage img = petShot();
        return countColour(img, kTemplateFur, 12) > 300 && countColour(img, kDogFur, 12) == 0;
      },
      15000))
      << "the template pet did not come back";
  driver.shot(win, "settings-unbound");
  petShot("settings-template");
  // The pet's tap now opens the bind window with a new code.
  ASSERT_TRUE(waitFor([&] { return !findWindow(kBindTitle).isEmpty(); }, 1) ||
              driver.clickPet(QPoint(130, 240)));
  EXPECT_TRUE(waitFor(
      [&] {
        const QString code =
            service.control("state", {}, false).object().value("last_code").toString();
        return !findWindow(kBindTitle).isEmpty() && !code.isEmpty() && code != firstCode;
      },
      10000))
      << "no new code";
  QTest::qWait(500);
  driver.shot(windowRect(findWindow(kBindTitle)), "settings-bind-again");
}

}  // namespace
