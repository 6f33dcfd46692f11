/*
 * Extends the pet fixture with a notice bubble controller, an API client and the notice store, and
 * answers every api_call on the bridge from a table keyed by path fragments. A test fills the
 * table with serve or fail, drives the controller, and runs settleCalls so queued bridge and
 * client work has run. It then reads the recorded requests back with apiCalls and body. The
 * controller is added to the pet's hit areas, and the pet starts bound.
 */
#pragma once
// The pet window's bubble and card over the pet fixture, with the service answered by path.

#include <QCoreApplication>
#include <QJsonDocument>
#include <map>

#include "buildconfig.h"
#include "tests/pet_pointer/pet_fixture.h"
#include "ui/pet-window/pet_bubbles.h"

namespace kv::test {

// Each notice gets two ids, the given id with -a and -b appended; entry("a", ...) carries a-a and
// a-b. The category name is the category plus a fixed suffix, and the created time is passed in so
// tests control the order of entries.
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

class BubblesFixture : public PetFixture {
 public:
  // api and notices are members initialised before the body runs, so the controller can be built
  // in the body from them and from the pet and perch.
  BubblesFixture() : api(native, loop, [] { return 0.5; }), notices(prefs) {
    bubbles = std::make_unique<PetBubbles>(*pet, *perch, notices, api);
    pet->hits().add(*bubbles);
    bridge.on("api_call", [this](const QJsonObject& a) { return reply(a); });
    pet->setBound(true);
  }
  ~BubblesFixture() override { bubbles.reset(); }

  // Answers for paths containing the key: data, or a failure with the message.
  void serve(const QString& key, const QJsonValue& data) { answers[key] = {true, data}; }
  void fail(const QString& key, const QString& msg) { answers[key] = {false, msg}; }
  // Takes the first key, in map order, that the path contains. The keys "chat" and "chat/recent"
  // both match a recent-chat path, and "chat" wins because it sorts first. A served key answers
  // code 1 with its data; a failed key answers code 2 with null data and msg. Every reply is HTTP
  // 200, and a path no key matches gets code 1 with an empty object.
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
    // Each flush runs what the earlier flushes queued, so a call whose answer schedules more work
    // still completes within five rounds.
    for (int i = 0; i < 5; ++i) loop.flush();
  }
  void offer(const std::vector<Notice>& list) { notices.accept(list, false); }

  ApiClient api;
  PetNotices notices;
  std::unique_ptr<PetBubbles> bubbles;
  // For each path fragment, the bool says whether the answer succeeds; the value is the data on
  // success, or the message text on failure.
  std::map<QString, std::pair<bool, QJsonValue>> answers;
};

}  // namespace kv::test
