/*
 * Test helpers for the pet window's bubble and card, built on the pet fixture with the account
 * marked bound. entry makes notices with fixed defaults. ContentOf stands in for another concern's
 * content: it fills the bubble or the card through the shared PetViews and counts its clicks and
 * closes. ViewsFixture exposes the fixture's api, notices and views, and adds shortcuts for
 * offering notices, clicking card text, finding bubble parts and opening a chat.
 */
#pragma once
// The pet window's views (bubble and card) over the pet fixture, bound.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <map>

#include "buildconfig.h"
#include "tests/pet_pointer/pet_fixture.h"
#include "ui/api/client.h"
#include "ui/pet-window/pet_notices.h"
#include "ui/pet-window/pet_views.h"
#include "ui/views/text_line.h"

namespace kv::test {

inline Notice entry(const QString& id, const QString& category, qint64 count = 1,
                    double created = 1000, const QString& text = "text",
                    const QString& priority = {}) {
  Notice n;
  n.id = id;
  // Two ids derived from the one given, so "n1" gives "n1-a" and "n1-b".
  n.ids = {id + "-a", id + "-b"};
  n.count = count;
  n.created_at = created;
  n.text = text;
  n.category = category;
  n.category_name = category + "类";
  n.priority = priority;
  return n;
}

// A content of another concern, of the same shape as theirs: it fills a slot through the views
// and counts the clicks it takes.
class ContentOf final : public BubbleContent, public CardContent {
 public:
  // Holds a reference to the views, so they must outlive this content.
  ContentOf(PetViews& views, ViewKind kind) : views_(views), kind_(kind) {}
  ViewKind kind() const override { return kind_; }
  void clicked() override { ++clicks; }
  void closed() override { ++closes; }
  bool showBubble() {
    return views_.showInBubble(*this, {"bubble sign", {}, {}, "有新版本 1.2.0", "点牌子看看"},
                               PetViews::BADGE_GAP);
  }
  void showCard() {
    // takeCard can return null; then nothing is built or opened, and the header is added before
    // openCard.
    if (views::CardBuilder* card = views_.takeCard(*this, "pcard update", PetViews::WIDE_CARD_W)) {
      card->header("⬆", "需要更新后才能继续收提醒");
      views_.openCard();
    }
  }
  int clicks = 0, closes = 0;

 private:
  PetViews& views_;
  ViewKind kind_;
};

class ViewsFixture : public PetFixture {
 public:
  ViewsFixture() : api(parts->api), notices(parts->notices), views(&parts->views) {
    // Tests start bound unless they unbind.
    PetAccountProbe::setBound(parts->account, true);
  }

  std::vector<QJsonObject> apiCalls(const QString& op) const { return requests(op); }
  void offer(const std::vector<Notice>& list) { notices.accept(list, false); }

  void click(const QString& text) { clickCard(text); }
  QWidget* bubblePart(const char* name) const {
    return views->bubbleView()->findChild<QWidget*>(name);
  }
  void chatWith(const QJsonObject& recent) {
    // Served before the chat shows, so its request gets this answer once settleCalls runs.
    serve("chat/recent", recent);
    views->chat().show(chat);
    settleCalls();
  }
  Notice chat = entry("c1", "chat", 2, 1500, "小明");
  QJsonObject canReply{{"title", "小明"},
                       {"full", true},
                       {"can_reply", true},
                       {"messages", QJsonArray{QJsonObject{{"sender", "小明"}, {"text", "在吗"}},
                                               QJsonObject{{"mine", true}, {"text", "在"}}}}};

  ApiClient& api;
  PetNotices& notices;
  PetViews* views;
};

}  // namespace kv::test
