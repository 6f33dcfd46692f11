// The visitor card: what it says about a guest, where it sits, and its actions with their
// answers and failures.
#include <QJsonArray>

#include "tests/support/scoped_tz.h"
#include "tests/visitor_window/visitor_fixture.h"

namespace kv::test {
namespace {

class VisitorCardTest : public VisitorFixture {
 public:
  // One guest standing beside the pet with its card open.
  void openCardOf(const QJsonObject& v) {
    arrive({v});
    ASSERT_TRUE(runUntil(Phase::stay));
    const actor::BoxGeometry box = vw().boxOf(0);
    clickStage(QPointF(box.x + box.w / 2, box.y + box.h / 2));
    ASSERT_TRUE(vw().card().shown());
  }
  QJsonObject tripGuest() {
    QJsonObject v = visitor(1001, "七七", "布丁", "trip");
    v.insert("stay_until", double(loop.wallMs()) / 1000 + 600);
    v.insert("trip_id", 77);
    v.insert("phrases", QJsonArray{"玩得开心", "早点回家"});
    return v;
  }
};

TEST_F(VisitorCardTest, APageVisitorsCardAndWhereItSits) {
  kv::test::ScopedTz tz("Asia/Shanghai");
  openCardOf(visitor(1001, "阿花", "豆豆", "pet"));
  EXPECT_EQ(vcardTexts(), QStringList({"豆豆 · 阿花", "✕", "22:13 看了团子的主页",
                                       "同一个人一天只来一次", "摸摸它", "送小红花", "回访"}));
  QFrame* card = vw().card().frame();
  EXPECT_EQ(card->objectName(), "vcard");
  EXPECT_EQ(card->property("class").toString(), "pcard");
  // Its bottom the box height (112) plus 12 px above the window's bottom.
  EXPECT_EQ(card->geometry().bottom() + 1, 300 - (112 + 12));
  EXPECT_EQ(card->x(), (300 - card->width()) / 2);
}

TEST_F(VisitorCardTest, ATallCardIsLoweredToFitButKeepsFourPixelsAtTheTop) {
  // A large pet's box is 140 px high: a card with phrases does not fit above it.
  QJsonObject v = tripGuest();
  v.insert("phrases", QJsonArray{"玩得开心", "早点回家", "下次再来", "路上小心", "想你啦",
                                 "带点好吃的回来", "别迷路", "谢谢招待"});
  arrive({v}, 1500, {}, "large");
  ASSERT_TRUE(runUntil(Phase::stay));
  vw().showCard(0);
  QFrame* card = vw().card().frame();
  ASSERT_TRUE(vw().card().shown());
  EXPECT_GT(card->height(), 300 - (140 + 12) - 4) << "too tall to stand above the box";
  EXPECT_EQ(card->y(), 4);
  EXPECT_LE(card->geometry().bottom() + 1, 300);
}

TEST_F(VisitorCardTest, PatAndFlowerSayTheAnswerAndTheGuestPlaysHappy) {
  struct Case {
    const char* button;
    const char* kind;
    QJsonValue answer;  // data, or a refusal text
    bool refused;
    const char* says;
  } cases[] = {
      {"摸摸它", "pat", QJsonObject{{"gain", 2}}, false, "TA 很开心～"},
      {"摸摸它", "pat", QJsonObject{{"gain", 0}}, false, "今天已经摸过啦"},
      {"送小红花", "flower", QJsonObject{{"already", true}}, false, "今天已经送过啦"},
      {"送小红花", "flower", QJsonObject{{"already", false}}, false, "送出一朵小红花 🌸"},
      {"送小红花", "flower", "今天的小红花送完了", true, "今天的小红花送完了"},
  };
  openCardOf(visitor(1001, "阿花", "豆豆"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    if (c.refused) {
      refuse("visitorAct", c.answer.toString());
    } else {
      serve("visitorAct", c.answer);
    }
    vw().showCard(0);
    loop.advance(2000);  // past its happy play from the greeting
    ASSERT_EQ(vw().guests()[0]->actor.play().key, "idle");
    const size_t before = requests("visitorAct").size();
    clickVcard(c.button);
    ASSERT_EQ(requests("visitorAct").size(), before + 1);
    const QJsonObject b = body(requests("visitorAct").back());
    EXPECT_EQ(b.value("visitor_pet_id").toInt(), 1101);
    EXPECT_EQ(b.value("kind").toString(), c.kind);
    EXPECT_EQ(vcardTexts(), QStringList({c.says}));
    loop.advance(50);
    EXPECT_EQ(vw().guests()[0]->actor.play().key, "happy");
    loop.advance(1500);
    EXPECT_TRUE(vw().card().shown());
    loop.advance(100);
    EXPECT_FALSE(vw().card().shown()) << "hidden 1.6 s after saying it";
  }
  // A network failure says the client's text.
  cut("visitorAct");
  vw().showCard(0);
  clickVcard("摸摸它");
  EXPECT_EQ(vcardTexts(), QStringList({"网络不太好，稍后再试"}));
}

TEST_F(VisitorCardTest, OnePhrasePerTripAndAFailedOneCanBeTriedAgain) {
  kv::test::ScopedTz tz("Asia/Shanghai");
  openCardOf(tripGuest());
  const QStringList texts = vcardTexts();
  EXPECT_TRUE(texts.contains("摸摸它、送朵小红花，它回家会告诉主人"));
  EXPECT_TRUE(texts.contains("玩得开心"));
  EXPECT_TRUE(texts.contains("早点回家"));
  EXPECT_TRUE(texts[2].startsWith("来串门，待到 ")) << texts.join('|').toStdString();

  refuse("trip/message", "留言失败");
  clickVcard("早点回家");
  EXPECT_EQ(vcardTexts(), QStringList({"留言失败"}));
  vw().showCard(0);
  EXPECT_TRUE(vcardTexts().contains("早点回家")) << "still offered after a failure";

  serve("trip/message", QJsonObject{{"message", "早点回家"}});
  clickVcard("早点回家");
  const QJsonObject b = body(requests("trip/message").back());
  EXPECT_EQ(b.value("trip_id").toInt(), 77);
  EXPECT_EQ(b.value("phrase").toInt(), 1);
  EXPECT_EQ(vcardTexts(), QStringList({"已留言：“早点回家”"}));
  vw().showCard(0);
  EXPECT_FALSE(vcardTexts().contains("玩得开心"));
  EXPECT_FALSE(vcardTexts().contains("早点回家"));
}

TEST_F(VisitorCardTest, RevisitOpensTheVisitorsPageOnThePhone) {
  openCardOf(visitor(1001, "阿花", "豆豆"));
  clickVcard("回访");
  EXPECT_EQ(body(requests("notice/openOnPhone").back()).value("id").toString(), "u1001");
  EXPECT_EQ(vcardTexts(), QStringList({"已发到你的手机 ✓"}));
  vw().showCard(0);
  refuse("notice/openOnPhone", "手机不在线");
  clickVcard("回访");
  EXPECT_EQ(vcardTexts(), QStringList({"手机不在线"}));
}

// Names from the service are shown as they came, markup included, and a very long one is
// cut short: the name tag keeps to the window, the avatar bubble at the other guest's feet to
// its half, and the card to its width.
TEST_F(VisitorCardTest, NamesWithMarkupOrFiveThousandCharactersStayPlainAndInside) {
  const QString markup = QStringLiteral("<b>豆豆</b><img src=x>");
  const QString longName = QString(5000, QChar(u'长'));
  QJsonObject withPet = visitor(1002, longName, markup);
  arrive({withPet, visitor(1003, longName)});
  ASSERT_TRUE(runUntil(Phase::stay));
  const auto tags = vw().tags().shown();
  ASSERT_EQ(tags.size(), 2u);
  for (size_t i = 0; i < tags.size(); ++i) {
    const QRect r = tags[i]->geometry();
    SCOPED_TRACE(i);
    EXPECT_GE(r.left(), i == 0 ? 0 : 150);
    EXPECT_LE(r.right(), 300);
  }
  QStringList texts;
  for (auto* t : tags[0]->findChildren<views::TextLine*>()) texts << t->full();
  EXPECT_TRUE(texts.contains(markup)) << texts.join("|").left(200).toStdString();

  const actor::BoxGeometry box = vw().boxOf(0);
  clickStage(QPointF(box.x + box.w / 2, box.y + box.h / 2));
  ASSERT_TRUE(vw().card().shown());
  const QStringList card = vcardTexts();
  ASSERT_FALSE(card.isEmpty());
  EXPECT_TRUE(card.front().startsWith(markup + " · 长"));
  EXPECT_LT(card.front().size(), 1000) << "cut short";
  EXPECT_EQ(vw().card().frame()->width(), visitor::VisitorCard::WIDTH);
  EXPECT_GE(vw().card().frame()->y(), 0);
}

TEST_F(VisitorCardTest, AnAnswerAfterTheCardClosedChangesNothingShown) {
  openCardOf(visitor(1001, "阿花", "豆豆"));
  clickVcard("✕");
  vw().showCard(0);
  // The click and the close in one go: the answer comes after the card closed.
  QPushButton* pat = nullptr;
  for (auto* b : vw().card().frame()->findChildren<QPushButton*>())
    if (b->text() == "摸摸它") pat = b;
  ASSERT_TRUE(pat);
  pat->click();
  vw().card().hide();
  settleCalls();
  EXPECT_FALSE(vw().card().shown());
}

}  // namespace
}  // namespace kv::test
