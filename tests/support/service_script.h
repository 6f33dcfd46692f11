#pragma once
// The desktop pet service as a test scripts it, over the fake bridge's `api_call`: each
// operation (the path after /api/desktopPet/, without its query) answers with data, a refusal
// with a message, or a network failure; one without an answer gets empty data. And pictures
// served from a map, one of which can be held back until released.

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <map>
#include <set>

#include "common/records.h"
#include "tests/support/fake_bridge.h"
#include "ui/sprite/image_loader.h"

namespace kv::test {

class ServiceScript {
 public:
  static constexpr const char* kPrefix = "/api/desktopPet/";
  struct Answer {
    enum Kind { ok, refused, down } kind = ok;
    QJsonValue value;
  };

  // Answers the bridge's service calls from now on.
  void answerOn(FakeBridge& bridge) {
    bridge_ = &bridge;
    bridge.on("api_call", [this](const QJsonObject& a) { return answer(a); });
  }

  void serve(const QString& op, const QJsonValue& data) { answers[op] = Answer{Answer::ok, data}; }
  void refuse(const QString& op, const QString& msg) { answers[op] = Answer{Answer::refused, msg}; }
  // A network failure.
  void cut(const QString& op) { answers[op] = Answer{Answer::down, {}}; }

  // The calls that reached an operation, oldest first, and their decoded bodies.
  std::vector<QJsonObject> requests(const QString& op) const {
    std::vector<QJsonObject> out;
    for (const auto& c : bridge_->callsOf("api_call"))
      if (opOf(c.args.value("path").toString()) == op) out.push_back(c.args);
    return out;
  }
  std::vector<QJsonObject> bodies(const QString& op) const {
    std::vector<QJsonObject> out;
    for (const QJsonObject& c : requests(op)) out.push_back(body(c));
    return out;
  }
  static QJsonObject body(const QJsonObject& call) {
    return QJsonDocument::fromJson(call.value("body").toString().toUtf8()).object();
  }
  static QString opOf(const QString& path) {
    if (!path.startsWith(QLatin1String(kPrefix))) return {};
    return path.mid(int(qstrlen(kPrefix))).section(QLatin1Char('?'), 0, 0);
  }

  std::map<QString, Answer> answers;

  // The bridge's answer to one service call.
  CallResult answer(const QJsonObject& args) const {
    const auto it = answers.find(opOf(args.value("path").toString()));
    const Answer a = it == answers.end() ? Answer{Answer::ok, QJsonObject{}} : it->second;
    if (a.kind == Answer::down)
      return CallResult{false, {}, QStringLiteral("网络不太好，稍后再试")};
    QJsonObject env{{"code", a.kind == Answer::ok ? 1 : 2}};
    env.insert(a.kind == Answer::ok ? "data" : "msg", a.value);
    const QString text = QString::fromUtf8(QJsonDocument(env).toJson(QJsonDocument::Compact));
    return CallResult{true, toJson(ApiReply{200, text}), {}};
  }

 private:
  FakeBridge* bridge_ = nullptr;
};

inline QByteArray pngOf(int w, int h, QColor colour = Qt::red) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(colour);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}

class PictureServer {
 public:
  // The image loader's fetcher.
  sprite::Fetcher fetcher() {
    return [this](const QUrl& url, sprite::FetchDone done) { fetch(url, std::move(done)); };
  }
  void release(const QString& url) {
    held.erase(url);
    auto it = heldAnswers_.find(url);
    if (it == heldAnswers_.end()) return;
    sprite::FetchDone done = std::move(it->second);
    heldAnswers_.erase(it);
    done(pictures.at(url));
  }

  std::map<QString, QByteArray> pictures;
  std::set<QString> held;  // answered only when released
  int fetches = 0;

 private:
  void fetch(const QUrl& url, sprite::FetchDone done) {
    ++fetches;
    if (held.count(url.toString())) {
      heldAnswers_[url.toString()] = std::move(done);
      return;
    }
    const auto it = pictures.find(url.toString());
    done(it == pictures.end() ? std::nullopt : std::optional<QByteArray>(it->second));
  }

  std::map<QString, sprite::FetchDone> heldAnswers_;
};

}  // namespace kv::test
