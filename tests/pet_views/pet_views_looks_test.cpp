// Every bubble and card state at each pet size: nothing leaves its view or the window, and
// with KV_SHOT_DIR set the window is written there as a picture of each state.
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>

#include "tests/pet_views/views_fixture.h"

using namespace kv;
using kv::test::entry;

namespace {

// check() asserts that each shown view lies inside the window. Each visible child, other than the
// scroll viewport and anything inside msgList, must lie inside its view and be no shorter than its
// minimum size hint minus 1 px.
class LooksTest : public test::ViewsFixture {
 public:
  void check(const QString& name) {
    SCOPED_TRACE(name.toStdString());
    QCoreApplication::processEvents();
    for (QWidget* view : {views->bubbleView(), static_cast<QWidget*>(views->cardView())}) {
      // A view that is null or hidden has nothing to check.
      if (!view || view->isHidden()) continue;
      EXPECT_TRUE(window.rect().contains(view->geometry())) << "inside the window";
      for (QWidget* w : view->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(view) || w->objectName() == "qt_scrollarea_viewport") continue;
        // The message list scrolls: its messages may lie beyond its clip.
        bool inList = false;
        // Walks up from the widget to the view, looking for an ancestor named msgList.
        for (QWidget* a = w; a && a != view; a = a->parentWidget())
          inList = inList || a->objectName() == "msgList";
        if (inList) continue;
        const QRect g(w->mapTo(view, QPoint()), w->size());
        EXPECT_TRUE(view->rect().contains(g))
            << w->metaObject()->className() << " " << w->objectName().toStdString();
        // The 1 px slack allows for rounding at fractional scale factors.
        EXPECT_GE(w->height(), w->minimumSizeHint().height() - 1)
            << "squeezed: " << w->objectName().toStdString();
      }
    }
    // A screenshot is written only when KV_SHOT_DIR is set. The file name is state-size-xscale,
    // with the scale taken from QT_SCALE_FACTOR or "1" if unset.
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    window.grab().save(QString("%1/%2-%3-x%4.png").arg(dir, name, size, scale));
  }

  // Set by the test for each pet size, and used only in the screenshot name.
  QString size;
};

TEST_F(LooksTest, EveryStateAtEverySize) {
  // The translucent window gets a solid background colour, so the shots show where each view lies.
  window.setAttribute(Qt::WA_TranslucentBackground);
  window.setStyleSheet(window.styleSheet() + "QWidget#petShot { background: #9bb; }");
  window.setObjectName("petShot");
  window.show();
  PetRecord p;
  p.name = "红柴小橘子";
  p.level = 12;
  p.status_text = "晒太阳中 ☀️";
  p.state = {86, 72, 64, 90};
  const std::vector<Notice> three = {
      entry("a", "order", 2, 30, "你的快递已到驿站，取件码 8-2-1034"),
      entry("b", "risk", 1, 20, "账号在新设备登录 ⚠️ 请确认是否本人操作",
            "high"),
      entry("c", "chat", 4, 10, "小明：周末一起去爬山吗？🏔️")};
  const QJsonObject chatAnswer{
      {"title", "周末爬山群"},
      {"full", true},
      {"can_reply", true},
      {"messages",
       QJsonArray{QJsonObject{{"sender", "小明"}, {"text", "周六早上八点地铁站见？"}},
                  QJsonObject{{"sender", "阿花"},
                              {"text", "好呀好呀 🎉 我带水果，你们带零食，顺便把相机也带上吧"}},
                  QJsonObject{{"mine", true}, {"text", "没问题 👍"}},
                  QJsonObject{{"sender", "小明"}, {"text", "مرحبا · 明天见"}}}}};
  // Every state is replayed for each pet size, with the pet and notices reset at the start of each
  // pass.
  for (const char* sz : {"small", "medium", "large"}) {
    size = sz;
    prefs.set(Pref::Size, sz);
    PetAccountProbe::setPet(parts->account, p);
    notices.clearLists();
    offer(three);
    views->showBubble(three);
    check("bubble-three");
    views->showBubble({three[0]});
    check("bubble-one");
    // Letting BUBBLE_MS pass shrinks the bubble to its dot.
    loop.advance(notices::BUBBLE_MS);
    check("dot");
    views->showHeldBadge();
    check("badge");
    views->showHint("主人，我先去旁边待一会儿～");
    check("hint");
    views->showBindHint("还没有连接手机", "用 App 扫码绑定这台电脑", "去绑定");
    check("bind-hint");
    // Markup-like text plus 10,000 repeated characters tests plain rendering and overflow in the
    // card.
    Notice markup =
        entry("m", "social", 1, 5, "<b>不是粗体</b> & " + QString(10000, QChar(0x5566)));
    markup.web = QString::fromUtf8(build::kSiteOrigin) + "/p/1";
    offer({markup});
    views->showNoticeCard();
    check("card");
    notices.clearLists();
    views->showNoticeCard();
    check("card-empty");
    serve("chat/recent", chatAnswer);
    // Checked before settleCalls, so the opening state is captured.
    views->chat().show(three[2]);
    check("chat-opening");
    settleCalls();
    views->chat().replyField()->setText("好的❤️准时到 ✨😀");
    check("chat");
    // A refused reply gives the failure state with the red note.
    refuse("chat/reply", "没发出去，可以在手机上打开接着回");
    views->chat().sendReply();
    settleCalls();
    check("chat-failed");
    // A non-full answer gives the summary layout.
    serve("chat/recent", QJsonObject{{"full", false}});
    views->chat().show(three[2]);
    settleCalls();
    check("chat-summary");
    views->hideCard();
  }
}

}  // namespace
