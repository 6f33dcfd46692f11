// The notice card's rows and actions, and the chat quick view: its answers, replies and the
// way to the phone.
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/pet_views/views_fixture.h"
#include "tests/support/scoped_tz.h"

using namespace kv;
using kv::test::entry;

namespace {

using NoticeCardTest = test::ViewsFixture;

// Seven entries go in with times from 100 down to 94 seconds. The card lists at most six of them,
// so the oldest one, 第6条, is left out. Only one of the three links set below yields a 网页 button.
TEST_F(NoticeCardTest, CardRowsHeaderAndWebButtons) {
  // Fixes the zone so that the row clock is predictable: 100 s after the epoch is 00:01:40 UTC,
  // and Shanghai's eight hours on top give 08:01.
  const test::ScopedTz tz("Asia/Shanghai");
  PetRecord p;
  p.name = "阿柴";
  p.level = 7;
  // The card's header is built from this record as name, " · Lv ", then level.
  PetAccountProbe::setPet(parts->account, p);
  std::vector<Notice> list;
  for (int i = 0; i < 7; ++i)
    list.push_back(entry(QString("n%1").arg(i), "order", 1, 100 - i, QString("第%1条").arg(i)));
  list[0].web = QString::fromUtf8(build::kSiteOrigin) + "/item/1";
  list[1].web = "https://evil.example/item/1";
  list[2].web = QString::fromUtf8(build::kSiteOrigin);  // no trailing slash
  offer(list);
  views->showNoticeCard();
  const QStringList t = cardTexts();
  EXPECT_EQ(t.value(0), "阿柴 · Lv 7");
  EXPECT_TRUE(t.contains("第5条"));
  EXPECT_FALSE(t.contains("第6条")) << "at most six rows";
  EXPECT_EQ(t.count("网页"), 1);
  EXPECT_TRUE(t.contains("order类 · 08:01"));  // 00:01:40 UTC on 1 January 1970
  for (const char* b : {"✕", "在手机上打开", "全部已读", "勿扰 1 小时"})
    EXPECT_TRUE(t.contains(b)) << b;

  // The web button: success hides the card, failure hints.
  bridge.refuse("open_url", "只能打开 Kivomi 官网链接");
  click("网页");
  // The one web button opens the first entry's link, whose address starts with the site origin.
  EXPECT_EQ(bridge.callsOf("open_url").at(0).args.value("url").toString(), list[0].web);
  EXPECT_TRUE(views->cardShown());
  EXPECT_EQ(bubbleText("text"), "打不开这个网页");
  bridge.answer("open_url", QJsonValue());
  click("网页");
  EXPECT_FALSE(views->cardShown());

  // Without entries: the pet's state, or the adoption hint.
  notices.clearLists();
  // With no entries the card shows the pet's state instead. Mood 60.4 appears as 60, and the four
  // values are separated by full-width spaces.
  p.status_text = "想出去玩";
  p.state = {80, 60.4, 40, 20};
  PetAccountProbe::setPet(parts->account, p);
  views->showNoticeCard();
  EXPECT_TRUE(cardTexts().contains(QString("饱食 80　心情 60　清洁 40　精力 20")));
  EXPECT_TRUE(cardTexts().contains("在手机上照顾"));
  EXPECT_FALSE(cardTexts().contains("全部已读"));
  // Without a pet the header falls back to a generic title and the card offers the adoption hint.
  PetAccountProbe::setPet(parts->account, std::nullopt);
  views->showNoticeCard();
  EXPECT_EQ(cardTexts().mid(0, 2), QStringList({"桌面宠物", "✕"}));
  EXPECT_TRUE(cardTexts().contains("还没有电子宠物"));
  // The do-not-disturb button emits dndAsked once, with an end time of wall clock plus 3,600,000
  // ms (one hour). It also closes the card.
  QSignalSpy quiet(views, &PetViews::dndAsked);
  click("勿扰 1 小时");
  ASSERT_EQ(quiet.size(), 1);
  EXPECT_EQ(quiet.at(0).at(0).toDouble(), double(loop.wallMs() + 3600000));
  EXPECT_FALSE(views->cardShown());
}

// The same run is made with a good and with a refused acknowledgement. Either way the entries
// count as read and the card closes.
TEST_F(NoticeCardTest, ReadAllClosesEntriesWhateverTheServiceSays) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    offer({entry("a", "order", 1, 2), entry("b", "risk", 1, 1)});
    // The refusal is set only in the second pass, so the first pass shows the success path.
    if (!ok) refuse("notice/ack", "网络不太好");
    views->showNoticeCard();
    click("全部已读");
    const auto acks = apiCalls("notice/ack");
    // Calls pile up across both passes, so the checks read the latest one.
    ASSERT_FALSE(acks.empty());
    EXPECT_EQ(body(acks.back()).value("action").toString(), "read");
    // Four ids are sent for these two entries.
    EXPECT_EQ(body(acks.back()).value("ids").toArray().size(), 4);
    EXPECT_EQ(notices.unread(), 0);
    EXPECT_FALSE(views->cardShown());
  }
}

// A sent request leaves one unread entry and hides the card after 1600 ms. A failed one keeps both
// entries unread and hides after 2000 ms.
TEST_F(NoticeCardTest, OpenOnPhoneFromARowOrTheButton) {
  struct Case {
    const char* name;
    bool ok;
    bool viaButton;
    QString header;
    qint64 hideAfter;
    int unreadAfter;
  } cases[] = {
      {"row, sent", true, false, "已发到你的手机 ✓", 1600, 1},
      {"button, sent", true, true, "已发到你的手机 ✓", 1600, 1},
      {"row, failed", false, false, "手机不在线", 2000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lists, canned answers and bridge calls are reset so that one case's refusal or call count
    // cannot leak into the next.
    notices.clearLists();
    answers.clear();
    bridge.clear();
    if (!c.ok) refuse("notice/openOnPhone", "手机不在线");
    offer({entry("a", "order", 1, 2), entry("b", "risk", 1, 1)});
    views->showNoticeCard();
    if (c.viaButton) {
      click("在手机上打开");
    } else {
      // Rows are frames whose "class" property is "row". The first one found gets a left-button
      // release at (5, 5); a release, not a press, is what triggers the row here.
      for (QWidget* w : views->cardView()->findChildren<QFrame*>())
        if (w->property("class") == "row") {
          QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
          QApplication::sendEvent(w, &press);
          break;
        }
      // Lets the queued request answer before the checks. The button path relies on click() alone.
      settleCalls();
    }
    ASSERT_EQ(apiCalls("notice/openOnPhone").size(), 1u);
    EXPECT_EQ(body(apiCalls("notice/openOnPhone")[0]).value("id").toString(), "a-b")
        << "the last id";
    // After the request only the result line is left on the card.
    EXPECT_EQ(cardTexts(), QStringList{c.header});
    EXPECT_EQ(notices.unread(), c.unreadAfter);
    // Checks both sides of the timer edge: still shown 1 ms before hideAfter and gone exactly at
    // it.
    loop.advance(c.hideAfter - 1);
    EXPECT_TRUE(views->cardShown());
    loop.advance(1);
    EXPECT_FALSE(views->cardShown());
  }
}

TEST_F(NoticeCardTest, ChatViewRendersEachAnswerAndIgnoresLateOnes) {
  // Closed before the answer: not rendered.
  serve("chat/recent", canReply);
  views->chat().show(chat);
  EXPECT_TRUE(cardTexts().contains("正在打开…"));
  views->hideCard();
  settleCalls();
  EXPECT_FALSE(views->cardShown());
  EXPECT_FALSE(views->chat().chatNotice());
  ASSERT_EQ(apiCalls("chat/recent").size(), 1u);
  EXPECT_TRUE(apiCalls("chat/recent").at(0).value("path").toString().endsWith("id=c1-b"));

  // Only an answer with full content and reply permission yields a reply field.
  struct Case {
    const char* name;
    std::function<void(NoticeCardTest&)> setup;
    QStringList has, hasNot;
    bool field;
  } cases[] = {
      {"full with replies",
       [](NoticeCardTest& t) { t.serve("chat/recent", t.canReply); },
       {"小明", "在吗", "在", "好的", "马上回你", "晚点说", "👍", "发送", "在手机上打开"},
       {"正在打开…"},
       true},
      {"not full",
       [](NoticeCardTest& t) {
         // With full false the card explains how to turn on full content instead of showing
         // messages.
         t.serve("chat/recent", QJsonObject{{"full", false}});
       },
       {"在设置里把“提醒内容”改成“完整内容”，就能在电脑上看最近的消息。", "在手机上打开"},
       {"好的"},
       false},
      {"no messages, no replying",
       [](NoticeCardTest& t) {
         // Full content with no messages and no reply flag gives an empty-state line and reply
         // instructions, but no send button.
         t.serve("chat/recent", QJsonObject{{"full", true}});
       },
       {"还没有可显示的消息",
        "想在这里直接回？在 App「桌面宠物」里点这台电脑，打开“在电脑上回复聊天”。"},
       {"发送"},
       false},
      {"failure",
       [](NoticeCardTest& t) { t.refuse("chat/recent", "会话不存在"); },
       {"会话不存在", "在手机上打开"},
       {"正在打开…"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.clear();
    c.setup(*this);
    views->chat().show(chat);
    settleCalls();
    const QStringList t = cardTexts();
    for (const QString& h : c.has) EXPECT_TRUE(t.contains(h)) << h.toStdString();
    for (const QString& h : c.hasNot) EXPECT_FALSE(t.contains(h)) << h.toStdString();
    EXPECT_EQ(views->chat().replyField() != nullptr, c.field);
  }
  // The sender line is left out in a private chat (sender equals the title).
  answers.clear();
  // In a private chat the sender equals the title, so "小明" appears once. The field takes up to 500
  // characters and its placeholder names the title.
  chatWith(canReply);
  EXPECT_EQ(cardTexts().count("小明"), 1);
  EXPECT_EQ(views->chat().replyField()->maxLength(), 500);
  EXPECT_EQ(views->chat().replyField()->placeholderText(), "回复小明…");
}

// A blank entry only asks for focus. A "sent" or "review" status closes the card, while a blocked
// status or a failed request keeps the text for another try.
TEST_F(NoticeCardTest, SendingARepliesAndExplainsFailures) {
  struct Case {
    const char* name;
    QString typed;
    std::function<void(NoticeCardTest&)> serve;
    int requests;
    QStringList has;
    bool closes;
  } cases[] = {
      {"blank only focuses", "   ", [](NoticeCardTest&) {}, 0, {}, false},
      {"sent",
       "好的呀",
       [](NoticeCardTest& t) {
         t.serve("chat/reply", QJsonObject{{"status", "sent"}});
       },
       1,
       {"已回复 ✓", "“好的呀” · 刚刚"},
       true},
      {"review, 31 units cut to 30",
       QString(30, 'a') + "b",
       [](NoticeCardTest& t) {
         t.serve("chat/reply", QJsonObject{{"status", "review"}, {"text", "审核中"}});
       },
       1,
       {"审核中", "“" + QString(30, 'a') + "…” · 刚刚"},
       true},
      {"refused",
       "hi",
       [](NoticeCardTest& t) {
         t.serve("chat/reply", QJsonObject{{"status", "blocked"}, {"text", "对方不接收"}});
       },
       1,
       {"对方不接收"},
       false},
      {"request failed",
       "hi",
       [](NoticeCardTest& t) { t.refuse("chat/reply", "网络不太好"); },
       1,
       {"网络不太好"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices.clearLists();
    offer({chat});
    answers.clear();
    bridge.clear();
    chatWith(canReply);
    c.serve(*this);
    views->chat().replyField()->setText(c.typed);
    click("发送");
    EXPECT_EQ(apiCalls("chat/reply").size(), size_t(c.requests));
    if (c.requests == 0) {
      EXPECT_EQ(count("pet_focus"), 1u);
      continue;
    }
    // The text is sent trimmed.
    EXPECT_EQ(body(apiCalls("chat/reply")[0]).value("text").toString(), c.typed.trimmed());
    EXPECT_FALSE(views->chat().sending());
    const QStringList t = cardTexts();
    for (const QString& h : c.has) EXPECT_TRUE(t.contains(h)) << h.toStdString();
    EXPECT_EQ(notices.unread(), c.closes ? 0 : 1);
    if (c.closes) {
      // A closing reply makes the pet play "happy", and the card goes after REPLIED_MS.
      EXPECT_EQ(pet->actor().play().key, "happy");
      loop.advance(ChatCard::REPLIED_MS);
      EXPECT_FALSE(views->cardShown());
    } else {
      ASSERT_TRUE(views->chat().replyField());
      EXPECT_TRUE(views->chat().replyField()->isEnabled());
      EXPECT_EQ(views->chat().replyField()->text(), c.typed) << "the text stays";
      // A second failure replaces the one red note.
      click("发送");
      int notes = 0;
      for (auto* w : views->cardView()->findChildren<QLabel*>())
        notes += w->isVisibleTo(views->cardView()) &&
                 w->property("class").toString().contains("reply-error");
      EXPECT_EQ(notes, 1);
    }
  }
}

// While an input method composes "ni", Return must not send. After "呢" is committed, keypad Enter
// sends the full "你好呢" and stamps TouchedAt.
TEST_F(NoticeCardTest, EnterSendsUnlessAnInputMethodComposes) {
  serve("chat/reply", QJsonObject{{"status", "sent"}});
  chatWith(canReply);
  QLineEdit* field = views->chat().replyField();
  field->setText("你好");
  QInputMethodEvent compose("ni", {});
  QApplication::sendEvent(field, &compose);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(field, &enter);
  settleCalls();
  EXPECT_TRUE(apiCalls("chat/reply").empty());
  QInputMethodEvent commit;
  commit.setCommitString("呢");
  QApplication::sendEvent(field, &commit);
  QKeyEvent enter2(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  QApplication::sendEvent(field, &enter2);
  settleCalls();
  ASSERT_EQ(apiCalls("chat/reply").size(), 1u);
  EXPECT_EQ(body(apiCalls("chat/reply")[0]).value("text").toString(), "你好呢");
  EXPECT_GT(prefs.millis(Pref::TouchedAt), 0);
}

// A quick phrase fills the field and asks for focus. A mouse press on the field asks for focus
// again, which makes two pet_focus calls.
TEST_F(NoticeCardTest, QuickPhrasesAndPhoneFromTheChat) {
  chatWith(canReply);
  click("马上回你");
  EXPECT_EQ(views->chat().replyField()->text(), "马上回你");
  EXPECT_EQ(count("pet_focus"), 1u);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(views->chat().replyField(), &press);
  EXPECT_EQ(count("pet_focus"), 2u) << "a press on the field asks for focus";

  offer({chat});
  // The first attempt is refused and the entry stays unread. Once the refusal is erased, the
  // second attempt marks it read, shows the success line and closes the card after SENT_MS,
  // clearing the chat.
  refuse("notice/openOnPhone", "手机不在线");
  click("在手机上打开");
  EXPECT_TRUE(cardTexts().contains("手机不在线"));
  EXPECT_EQ(notices.unread(), 1);
  answers.erase("notice/openOnPhone");
  click("在手机上打开");
  EXPECT_EQ(cardTexts(), QStringList{"已发到你的手机 ✓"});
  EXPECT_EQ(notices.unread(), 0);
  loop.advance(ChatCard::SENT_MS);
  EXPECT_FALSE(views->cardShown());
  EXPECT_FALSE(views->chat().chatNotice());
}

// Symbol emoji that text fonts also carry in black and white (❤️, ✨, ☀️) are drawn in the
// colour font in the reply field too, as they are in the bubble and the card.
TEST_F(NoticeCardTest, ReplyFieldDrawsSymbolEmojiInColour) {
  // The field must be in a shown window for grab() to draw it.
  window.show();
  chatWith(canReply);
  QLineEdit* field = views->chat().replyField();
  ASSERT_TRUE(field);
  // Counts pixels whose HSV saturation is above 120. Colour emoji give more than 20 such pixels,
  // while plain text gives none.
  const auto colourful = [&] {
    QCoreApplication::processEvents();
    const QImage img = field->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += QColor(img.pixel(x, y)).hsvSaturation() > 120;
    return n;
  };
  for (const QString& text : {QString::fromUtf8("好❤️"), QString::fromUtf8("✨ ok"),
                              QString::fromUtf8("☀️ 晴")}) {
    SCOPED_TRACE(text.toStdString());
    field->setText(text);
    EXPECT_GT(colourful(), 20);
  }
  // Typed one after the other, as a person does: the new emoji is coloured at once.
  field->clear();
  // Typing "hi" first and then inserting the emoji checks that the emoji is coloured even when it
  // is added to text already in the field.
  QTest::keyClicks(field, "hi");
  field->insert(QString::fromUtf8("❤️"));
  EXPECT_GT(colourful(), 20);
  field->setText("plain");
  EXPECT_EQ(colourful(), 0);
}

// The clock of a card row: the local hours and minutes, two digits each.
TEST_F(NoticeCardTest, ClockTextIsTheLocalHourAndMinute) {
  // These instants convert at +8 h in Shanghai, -4 h in New York and +5:30 in Kolkata. The 59.9 s
  // case shows that seconds are cut off, not rounded.
  const struct {
    const char* zone;
    double seconds;
    const char* text;
  } cases[] = {
      {"Asia/Shanghai", 1790039100, "09:05"},    // 2026-09-22 01:05 UTC
      {"Asia/Shanghai", 1790039159.9, "09:05"},  // seconds are dropped, not rounded
      {"Asia/Shanghai", 1790006400, "00:00"},
      {"America/New_York", 1790039100, "21:05"},
      {"UTC", 1790039100, "01:05"},
      {"Asia/Kolkata", 1790006400, "21:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    // The zone is scoped to each pass, so it is restored before the next case.
    const test::ScopedTz tz(c.zone);
    EXPECT_EQ(NoticeCard::timeText(c.seconds), QString::fromLatin1(c.text)) << qint64(c.seconds);
  }
}

// The card and the dot show what waits: open and held entries together, newest first.
TEST_F(NoticeCardTest, PendingEntriesAreOpenAndHeldTogetherNewestFirst) {
  // The second argument marks entries as held (true) or open (false).
  notices.accept(
      {entry("o1", "order", 1, 300, "开着三百"), entry("o2", "order", 1, 100, "开着一百")}, false);
  notices.accept(
      {entry("h1", "order", 1, 200, "等着两百"), entry("h2", "order", 1, 400, "等着四百"),
       entry("h3", "order", 1, 300, "等着三百")},
      true);
  // The card then merges the two lists by time, newest first: 400 held, 300 open, 300 held, 200
  // held, 100 open.
  ASSERT_EQ(notices.queue().held.size(), 3u);
  views->showNoticeCard();  // as the tray's "notices" opens it
  QStringList rows;
  for (const QString& t : cardTexts())
    if (t.startsWith("开着") || t.startsWith("等着")) rows << t;
  // Equal times keep the open entry first.
  EXPECT_EQ(rows, QStringList({"等着四百", "开着三百", "等着三百", "等着两百", "开着一百"}));

  // A single held chat is the one pending entry: the dot opens its chat.
  views->hideCard();
  // With a single held chat as the only pending entry, a click on the badge opens that chat rather
  // than the list card.
  notices.clearLists();
  notices.accept({entry("c", "chat", 2, 500, "小红")}, true);
  views->showHeldBadge();
  views->bubbleClicked();
  settleCalls();
  ASSERT_TRUE(views->chat().chatNotice());
  EXPECT_EQ(views->chat().chatNotice()->id, "c");
  EXPECT_EQ(views->cardClass(), "pcard chat");
}

}  // namespace
