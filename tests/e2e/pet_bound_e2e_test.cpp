// The real program bound to an account on the local stand-in service, driven as a person
// would with the mouse and checked on the screen: the unbound pet is tapped, the bind window's
// code is read off the screen and scanned and confirmed at the stand-in, the red template
// Shiba turns into the account's violet dog with its straw hat, the account's notices bubble,
// shrink to the dot and open the card, "全部已读" and a quick chat reply reach the service,
// and a revocation brings back the template pet with a new code and its reason.
// Pictures of each step go to KV_SHOT_DIR.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/e2e/standin_pet_fixture.h"

using namespace kv::e2e;

namespace {

const QString kBindTitle = QStringLiteral("绑定桌面宠物");
const QColor kGreyButton(0xec, 0xeb, 0xee);
const QColor kDoneGreen(0x2f, 0xa8, 0x66);
const QColor kReasonBar(0xff, 0xf2, 0xcc);

class PetBoundE2E : public StandinPetE2E {
 protected:
  PetBoundE2E() : StandinPetE2E(QStringLiteral("bound-")) {}

  QJsonDocument control(const QString& what, const QJsonObject& body = {}, bool post = true) {
    return service.control(what, body, post);
  }
  QJsonArray requestsTo(const QString& path) { return service.requestsTo(path); }

  QRect pet() const { return driver.pet(); }
  QImage petShot(const QString& name = {}) { return driver.petShot(name); }
  QImage shot(const QRect& r, const QString& name) { return driver.shot(r, name); }
  bool clickPet(QPoint at) { return driver.clickPet(at); }
  int bubbleWhite(const QImage& img) { return PetDriver::bubbleWhite(img); }

  QString bindWindow() const { return findWindow(kBindTitle); }
  // The text of the QR code the bind window shows, read with zbarimg; empty when none reads.
  QString bindCode(const QString& name = {}) {
    const QString id = bindWindow();
    if (id.isEmpty()) return {};
    const QImage img = shot(windowRect(id), name);
    const QString file = home.path() + "/qr.png";
    img.save(file);
    return run("zbarimg", {"--raw", "-q", file});
  }
  int darkPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 90;
    return n;
  }
  // Clicks the middle of the first box of colour `c` in the bind window.
  bool clickInBind(QColor c) {
    const QRect r = windowRect(bindWindow());
    const QRect b = boxOf(screenShot(r), c, 6);
    if (b.isEmpty()) return false;
    xdo({"mousemove", QString::number(r.x() + b.center().x()),
         QString::number(r.y() + b.center().y())});
    xdo({"click", "1"});
    return true;
  }
};

TEST_F(PetBoundE2E, BindsShowsTheAccountPetRelaysNoticesAndChatAndIsRevoked) {
  // The bind window opens by itself on a first start; the user closes it.
  ASSERT_TRUE(waitFor([&] { return !bindWindow().isEmpty(); }, 8000)) << "no bind window";
  xdo({"windowactivate", "--sync", bindWindow()});
  xdo({"key", "alt+F4"});
  if (!waitFor([&] { return bindWindow().isEmpty(); }, 3000)) xdo({"windowminimize", bindWindow()});
  ASSERT_TRUE(waitFor([&] { return bindWindow().isEmpty(); }, 3000));

  // The template Shiba with its bind hint.
  ASSERT_TRUE(
      waitFor([&] { return countColour(petShot(), kTemplateFur, 12, kPetArea) > 300; }, 8000));
  const QImage unbound = petShot("1-unbound");
  EXPECT_EQ(countColour(unbound, kDogFur, 12, kPetArea), 0);
  EXPECT_GT(bubbleWhite(unbound), 2000) << "no bind hint";

  // A tap on the pet opens the bind window with a code from the stand-in.
  ASSERT_TRUE(clickPet({130, 240}));
  QString code;
  ASSERT_TRUE(waitFor([&] { return !(code = bindCode()).isEmpty(); }, 10000)) << "no readable code";
  bindCode("2-code");
  const QString last = control("state", {}, false).object().value("last_code").toString();
  ASSERT_FALSE(last.isEmpty());
  EXPECT_EQ(code, origin + "/d/pet?b=" + last);
  const int darkWithCode = darkPixels(screenShot(windowRect(bindWindow())));

  // Scanned on the phone: the code fades under the veil.
  control("scan", {{"nickname", "小*"}});
  EXPECT_TRUE(waitFor(
      [&] { return darkPixels(screenShot(windowRect(bindWindow()))) < darkWithCode * 0.4; }, 10000))
      << "the code did not fade";
  shot(windowRect(bindWindow()), "3-scanned");

  // Confirmed: the done state with its green tick; the token went to the keyring.
  control("confirm", {});
  ASSERT_TRUE(waitFor(
      [&] { return countColour(screenShot(windowRect(bindWindow())), kDoneGreen, 6) > 1500; },
      10000))
      << "no done state";
  shot(windowRect(bindWindow()), "4-done");
  const QJsonObject tokens = control("state", {}, false).object().value("tokens").toObject();
  ASSERT_EQ(tokens.size(), 1);
  const QString token = tokens.keys().front();
  ASSERT_TRUE(clickInBind(kAmber)) << "no 好的 button";
  EXPECT_TRUE(waitFor([&] { return bindWindow().isEmpty(); }, 3000)) << "bind window stayed";

  // The account's violet dog in its straw hat replaces the template Shiba.
  ASSERT_TRUE(waitFor(
      [&] {
        const QImage img = petShot();
        return countColour(img, kDogFur, 12, kPetArea) > 300 &&
               countColour(img, kHat, 12, kPetArea) > 20 &&
               countColour(img, kTemplateFur, 12, kPetArea) == 0;
      },
      20000))
      << "the account pet never showed";

  // The queued notices bubble (three entries: a count badge), then shrink to the red dot.
  ASSERT_TRUE(waitFor([&] { return bubbleWhite(petShot()) > 3000; }, 15000)) << "no bubble";
  petShot("5-bubble");
  ASSERT_TRUE(waitFor(
      [&] {
        const QImage img = petShot();
        return bubbleWhite(img) < 1500 && countColour(img, kDot, 16) > 10;
      },
      15000))
      << "the bubble did not shrink to the dot";
  const QImage dotShot = petShot("6-dot");
  const QRect dot = boxOf(dotShot, kDot, 16, kBubbleArea);
  // The whole dot is drawn: white bubble to either side of it.
  const QRect white = boxOf(dotShot, Qt::white, 4, kBubbleArea);
  EXPECT_GE(dot.left() - white.left(), 4) << "dot cut on the left";
  EXPECT_GE(white.right() - dot.right(), 4) << "dot cut on the right";

  // A click on the dot opens the card; "全部已读" acknowledges every item at the stand-in.
  ASSERT_TRUE(clickPet(dot.center()));
  QImage card;
  ASSERT_TRUE(waitFor([&] { return !boxOf(card = petShot(), kAmber, 4).isEmpty(); }, 5000))
      << "no card";
  petShot("7-card");
  const QRect pri = boxOf(card, kAmber, 4);
  int readAllX = -1;
  for (int x = pri.right() + 1; x < card.width(); ++x) {
    if (near(card.pixel(x, pri.center().y()), kGreyButton, 3)) {
      int end = x;
      while (end + 1 < card.width() && near(card.pixel(end + 1, pri.center().y()), kGreyButton, 3))
        ++end;
      readAllX = (x + end) / 2;
      break;
    }
  }
  ASSERT_GE(readAllX, 0) << "no 全部已读 button";
  ASSERT_TRUE(clickPet({readAllX, pri.center().y()}));
  ASSERT_TRUE(waitFor([&] { return !requestsTo("notice/ack").isEmpty(); }, 8000)) << "no ack";
  const QJsonObject ack = StandinControl::bodyOf(requestsTo("notice/ack").first());
  EXPECT_EQ(ack.value("ids").toArray().size(), 6);
  EXPECT_TRUE(waitFor([&] { return boxOf(petShot(), kAmber, 4).isEmpty(); }, 3000))
      << "card stayed";

  // A chat arrives; a click on its bubble opens the chat, a quick phrase is sent.
  control("prefs", {{"level", "full"}});
  control("chat", {{"id", "n40"},
                   {"title", "阿花"},
                   {"messages", QJsonArray{QJsonObject{
                                    {"mine", false}, {"sender", "阿花"}, {"text", "在吗？"}}}}});
  control("notice", {{"id", "chat-40"},
                     {"ids", QJsonArray{"n40"}},
                     {"category", "chat"},
                     {"text", "阿花：在吗？"}});
  const QString replied = driver.replyWithFirstPhrase("8-");
  ASSERT_TRUE(replied.isEmpty()) << replied.toStdString();
  ASSERT_TRUE(waitFor([&] { return !requestsTo("chat/reply").isEmpty(); }, 8000)) << "no reply";
  const QJsonObject reply = StandinControl::bodyOf(requestsTo("chat/reply").first());
  EXPECT_EQ(reply.value("text").toString(), QStringLiteral("好的"));
  EXPECT_EQ(reply.value("id").toString(), QStringLiteral("n40"));

  // Unbound on the phone: the template pet, the hint, and a new code with the reason.
  control("revoke", {{"reason_text", "已在手机上解除这台电脑的绑定"}});
  ASSERT_TRUE(waitFor(
      [&] {
        const QImage img = petShot();
        return countColour(img, kTemplateFur, 12, kPetArea) > 300 &&
               countColour(img, kDogFur, 12, kPetArea) == 0;
      },
      30000))
      << "the template pet did not come back";
  ASSERT_TRUE(waitFor([&] { return bubbleWhite(petShot()) > 800; }, 5000)) << "no hint";
  const QRect hint = boxOf(petShot("11-revoked"), Qt::white, 4, kBubbleArea);
  ASSERT_TRUE(clickPet(hint.center()));
  QString again;
  ASSERT_TRUE(waitFor([&] { return !(again = bindCode()).isEmpty(); }, 10000)) << "no new code";
  EXPECT_NE(again, code);
  EXPECT_GT(countColour(shot(windowRect(bindWindow()), "12-new-code"), kReasonBar, 3), 1000)
      << "no reason bar";

  // The device token never reaches the diagnostic log, written out as the program ends.
  program.terminate();
  EXPECT_TRUE(program.waitForFinished(10000));
  QDirIterator it(home.path(), {"pet.log*"}, QDir::Files, QDirIterator::Subdirectories);
  int logs = 0;
  while (it.hasNext()) {
    QFile f(it.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains(token.toLatin1()))
        << "token in " << f.fileName().toStdString();
    ++logs;
  }
  EXPECT_GT(logs, 0) << "no diagnostic log found";
}

}  // namespace
