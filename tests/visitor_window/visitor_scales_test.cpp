// The visitor window over monitors of other scales (the offscreen platform with the windows
// tests' mixed_scales.json): a look is loaded for the monitor the guests walk on, not for the
// one the hidden window last stood on. The guest's pet has only a sheet for double density, so
// a sheet planned for the wrong scale fails and shows as the avatar bubble.
#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>

#include "tests/visitor_window/visitor_fixture.h"

namespace kv::test {
namespace {

class VisitorScalesTest : public VisitorFixture {
 public:
  static QJsonObject hdOnlyGuest(int uid) {
    QJsonObject v = visitor(uid, "阿花", "豆豆");
    QJsonObject pet = v.value("pet").toObject();
    QJsonObject manifest = templateManifest();
    manifest.insert("frame", QJsonObject{{"hd_cols", 20}});
    pet.insert("sprite", QJsonObject{{"url", "https://img.kivomi.example/visitors/none.png"},
                                     {"hd_url", kShibaSheet},
                                     {"manifest", manifest}});
    v.insert("pet", pet);
    return v;
  }
};

TEST_F(VisitorScalesTest, ALookIsLoadedForTheMonitorTheGuestsWalkOn) {
  QScreen* r2 = nullptr;
  for (QScreen* s : QGuiApplication::screens())
    if (s->name() == "R2") r2 = s;
  ASSERT_TRUE(r2) << "needs the mixed scales platform";
  ASSERT_EQ(r2->devicePixelRatio(), 2);
  ASSERT_EQ(visitorWin.devicePixelRatioF(), 1) << "the hidden window stands on the first monitor";

  const QRect a = r2->availableGeometry();
  arrive({hdOnlyGuest(1)}, a.x() + a.width() * 0.75, areaJson(a.x(), a.y(), a.width(), a.height()));
  ASSERT_TRUE(runUntil(Phase::in));
  ASSERT_EQ(vw().guests().size(), 1u);
  EXPECT_TRUE(vw().guests().front()->drawn) << "the double-density sheet was not taken";
  ASSERT_TRUE(runUntil(Phase::off, 200000));

  // Back on the first monitor the sheet for single density is taken (here it is missing).
  arrive({hdOnlyGuest(2)});
  ASSERT_TRUE(runUntil(Phase::in));
  EXPECT_FALSE(vw().guests().front()->drawn);
}

}  // namespace
}  // namespace kv::test
