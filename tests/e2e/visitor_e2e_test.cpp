// The visitor window of the real program on a real X server, bound to the local stand-in
// service: a friend's pet and a visitor without a pet walk in beside the pet, the window takes
// the mouse only over them, a click opens the card and "摸摸它" reaches the service, and a
// revocation makes them vanish. Pictures of each step go to KV_SHOT_DIR.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "tests/e2e/standin_pet_fixture.h"

using namespace kv::e2e;

namespace {

const QString kVisitorTitle = QStringLiteral("来访的宠物");
constexpr QSize kVisitorSize(300, 300);

class VisitorE2E : public StandinPetE2E {
 protected:
  VisitorE2E() : StandinPetE2E(QStringLiteral("visitor-")) {}

  QString visitorWindow() const { return findWindow(kVisitorTitle, kVisitorSize); }
};

TEST_F(VisitorE2E, VisitorsWalkInTakeTheMouseOnlyOverThemselvesAndVanishOnRevocation) {
  // Bound at the bind window's code; the first sync only takes the visit cursor.
  ASSERT_TRUE(waitFor(
      [&] {
        service.control("confirm", {});
        return !service.requestsTo("sync").isEmpty();
      },
      30000))
      << "not bound";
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
  const QRect dog = boxOf(standing, kDogFur, 12, QRect(0, 150, 300, 150));
  ASSERT_FALSE(dog.isEmpty());
  xdo({"mousemove", QString::number(at.x() + dog.center().x()),
       QString::number(at.y() + dog.bottom() - 4)});
  ASSERT_TRUE(waitFor([&] { return underMouse() != driver.rootId; }, 2000))
      << "the guest takes no mouse";
  xdo({"click", "1"});
  QImage card;
  ASSERT_TRUE(waitFor([&] { return !boxOf(card = screenShot(at), kAmber, 4).isEmpty(); }, 5000))
      << "no card";
  driver.shot(at, "card");
  const QRect pat = boxOf(card, kAmber, 4);
  xdo({"mousemove", QString::number(at.x() + pat.center().x()),
       QString::number(at.y() + pat.center().y())});
  QTest::qWait(200);
  xdo({"click", "1"});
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

}  // namespace
