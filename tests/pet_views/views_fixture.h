#pragma once
// The pet window's views (bubble and card) over the pet fixture, with the service answered by
// path.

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
  ContentOf(PetViews& views, ViewKind kind) : views_(views), kind_(kind) {}
  ViewKind kind() const override { return kind_; }
  void clicked() override { ++clicks; }
  void closed() override { ++closes; }
  bool showBubble() {
    return views_.showInBubble(*this, {"bubble sign", {}, {}, "有新版本 1.2.0", "点牌子看看"},
                               PetViews::BADGE_GAP);
  }
  void showCard() {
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
  ViewsFixture() : api(native, loop, [] { return 0.5; }), notices(prefs) {
    views = std::make_unique<PetViews>(*pet, *perch, notices, api);
    pet->hits().add(*views);
    // As the program does: the card's hour of quiet goes to the do-not-disturb door.
    bridge.on("api_call", [this](const QJsonObject& a) { return reply(a); });
    pet->setBound(true);
  }
  ~ViewsFixture() override { views.reset(); }

  // Answers for paths containing the key: data, or a failure with the message.
  void serve(const QString& key, const QJsonValue& data) { answers[key] = {true, data}; }
  void fail(const QString& key, const QString& msg) { answers[key] = {false, msg}; }
  CallResult reply(const QJsonObject& args) {
    const QString path = args.value("path").toString();
    for (const auto& [key, a] : answers) {
      if (!path.contains(key)) continue;
      QJsonObject env{{"code", a.first ? 1 : 2}, {"data", a.first ? a.second : QJsonValue()}};
      if (!a.first) env.insert("msg", a.second);
      return {true, toJson(ApiReply{200, QString::fromUtf8(QJsonDocument(env).toJson())}), {}};
    }
    return {true, toJson(ApiReply{200, R"({"code":1,"data":{}})"}), {}};
  }
  std::vector<QJsonObject> apiCalls(const QString& key) const {
    std::vector<QJsonObject> out;
    for (const auto& c : bridge.callsOf("api_call"))
      if (c.args.value("path").toString().contains(key)) out.push_back(c.args);
    return out;
  }
  QJsonObject body(const QJsonObject& call) const {
    return QJsonDocument::fromJson(call.value("body").toString().toUtf8()).object();
  }
  // Lets the bridge and the client answer.
  void settleCalls() {
    for (int i = 0; i < 5; ++i) loop.flush();
  }
  void offer(const std::vector<Notice>& list) { notices.accept(list, false); }

  // Texts shown in the card, in creation order: lines and buttons.
  QStringList cardTexts() const {
    QStringList out;
    if (!views->cardShown()) return out;
    QCoreApplication::processEvents();
    for (QWidget* w : views->cardView()->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(views->cardView())) continue;
      if (auto* t = dynamic_cast<kv::views::TextLine*>(w)) out << t->full();
      if (auto* b = qobject_cast<QPushButton*>(w)) out << b->text();
    }
    return out;
  }
  QPushButton* cardButton(const QString& text) const {
    for (auto* b : views->cardView()->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisibleTo(views->cardView())) return b;
    return nullptr;
  }
  void click(const QString& text) {
    QPushButton* b = cardButton(text);
    ASSERT_TRUE(b) << text.toStdString();
    b->click();
    settleCalls();
  }
  QWidget* bubblePart(const char* name) const {
    return views->bubbleView()->findChild<QWidget*>(name);
  }
  QString bubbleText(const char* name) const {
    auto* w = views->bubbleView()->findChild<QLabel*>(name);
    if (!w || w->isHidden()) return {};
    auto* t = dynamic_cast<kv::views::TextLine*>(w);
    return t ? t->full() : w->text();
  }
  void chatWith(const QJsonObject& recent) {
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

  ApiClient api;
  PetNotices notices;
  std::unique_ptr<PetViews> views;
  std::map<QString, std::pair<bool, QJsonValue>> answers;
};

}  // namespace kv::test
