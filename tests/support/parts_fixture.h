#pragma once
// The pet window as the program assembles it (PetParts) over a scripted bridge and virtual
// time. The service answers by operation (the path after /api/desktopPet/, without its query):
// data, a refusal with a message, or a network failure; pictures come from a map, and a
// picture can be held back until released. The work area is 1920 x 1040 at (0, 0).

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <map>
#include <memory>
#include <set>

#include "tests/support/fake_bridge.h"
#include "ui/pet-window/pet_parts.h"
#include "ui/views/text_line.h"

inline void initPartsFixtureAssets() { Q_INIT_RESOURCE(assets); }

namespace kv::test {

inline QByteArray pngOf(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::red);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}

inline QJsonObject areaJson(double x, double y, double w, double h) {
  return QJsonObject{{"x", x},      {"y", y},     {"width", w},
                     {"height", h}, {"scale", 1}, {"monitor", "m"}};
}

class PartsFixture : public ::testing::Test {
 public:
  static constexpr const char* kPrefix = "/api/desktopPet/";

  PartsFixture() : bridge(loop) {
    initPartsFixtureAssets();  // the template pet's sheet
    window.resize(260, 300);
    bridge.answer("pet_work_area", areaJson(0, 0, 1920, 1040));
    bridge.answer("system_info", QJsonObject{{"os", "linux"}, {"app_version", "1.0.0"}});
    bridge.answer("token_get", QString(64, 'a'));
    bridge.answer("screen_locked", false);
    bridge.answer("foreground_busy", false);
    bridge.answer("user_idle_seconds", 5);
    bridge.answer("front_window", QJsonValue());
    bridge.on("api_call", [this](const QJsonObject& a) { return reply(a); });
    serve("session", QJsonObject{{"poll_seconds", 10}});
    serve("pet", QJsonObject{{"appearance_version", "a1"},
                             {"pet", QJsonObject{{"name", "团子"}, {"status_text", "在发呆"}}}});
    serve("sync", QJsonObject{{"changed", false}});
    parts = std::make_unique<PetParts>(
        &window, bridge, loop,
        PetPartsOptions{.prefsFile = dir.filePath("prefs.ini"),
                        .petRand = [this] { return petDraw; },
                        .apiRand = [] { return 0.5; },
                        .fetcher = [this](const QUrl& url,
                                          sprite::FetchDone done) { fetch(url, std::move(done)); },
                        .loopbackOrigins = {}});
  }
  ~PartsFixture() override { parts.reset(); }

  // The parts, by the names the program gives them.
  PetWindow& pet() { return parts->pet; }
  const PetWindowState& s() const { return parts->pet.state(); }
  PetViews& views() { return parts->views; }
  Prefs& prefs() { return parts->prefs; }

  // Places the pet, loads the session and the look, starts the loop and the sync chain.
  void boot() {
    parts->boot();
    loop.advance(50);
  }
  // Lets the bridge and the client answer without moving time on.
  void settleCalls() {
    for (int i = 0; i < 5; ++i) loop.flush();
  }

  // --- The service. An operation without an answer gets empty data.
  struct Answer {
    enum Kind { ok, refused, down } kind = ok;
    QJsonValue value;
  };
  std::map<QString, Answer> answers;
  void serve(const QString& op, const QJsonValue& data) { answers[op] = Answer{Answer::ok, data}; }
  void refuse(const QString& op, const QString& msg) { answers[op] = Answer{Answer::refused, msg}; }
  // A network failure.
  void cut(const QString& op) { answers[op] = Answer{Answer::down, {}}; }
  // The requests that reached an operation, oldest first, with their decoded bodies.
  std::vector<QJsonObject> requests(const QString& op) const {
    std::vector<QJsonObject> out;
    for (const auto& c : bridge.callsOf("api_call"))
      if (opOf(c.args.value("path").toString()) == op) out.push_back(c.args);
    return out;
  }
  static QJsonObject body(const QJsonObject& call) {
    return QJsonDocument::fromJson(call.value("body").toString().toUtf8()).object();
  }

  // --- Pictures.
  std::map<QString, QByteArray> pictures;
  std::set<QString> held;  // answered only when released
  void release(const QString& url) {
    held.erase(url);
    auto it = heldAnswers.find(url);
    if (it == heldAnswers.end()) return;
    sprite::FetchDone done = std::move(it->second);
    heldAnswers.erase(it);
    done(pictures.at(url));
  }
  int fetches = 0;

  // --- What shows.
  QJsonObject lastTray() const {
    const auto t = bridge.callsOf("tray_update");
    return t.empty() ? QJsonObject{} : t.back().args.value("info").toObject();
  }
  // Texts in the card, in creation order: lines and buttons.
  QStringList cardTexts() {
    QStringList out;
    if (!views().cardShown()) return out;
    QCoreApplication::processEvents();
    for (QWidget* w : views().cardView()->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(views().cardView())) continue;
      if (auto* t = dynamic_cast<kv::views::TextLine*>(w)) out << t->full();
      if (auto* b = qobject_cast<QPushButton*>(w)) out << b->text();
    }
    return out;
  }
  QPushButton* cardButton(const QString& text) {
    if (!views().cardView()) return nullptr;
    for (auto* b : views().cardView()->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisibleTo(views().cardView())) return b;
    return nullptr;
  }
  void clickCard(const QString& text) {
    QPushButton* b = cardButton(text);
    ASSERT_TRUE(b) << text.toStdString();
    b->click();
    settleCalls();
  }
  QString bubbleText(const char* name) {
    if (!views().bubbleView()) return {};
    auto* w = views().bubbleView()->findChild<QLabel*>(name);
    if (!w || w->isHidden()) return {};
    auto* t = dynamic_cast<kv::views::TextLine*>(w);
    return t ? t->full() : w->text();
  }

  QTemporaryDir dir;
  ManualLoop loop{1000};
  FakeBridge bridge;
  QWidget window;
  // What the pet's random source returns; 0.9 keeps it idle and facing as it was.
  double petDraw = 0.9;
  std::unique_ptr<PetParts> parts;

 private:
  static QString opOf(const QString& path) {
    if (!path.startsWith(QLatin1String(kPrefix))) return {};
    return path.mid(int(qstrlen(kPrefix))).section(QLatin1Char('?'), 0, 0);
  }
  CallResult reply(const QJsonObject& args) {
    const auto it = answers.find(opOf(args.value("path").toString()));
    const Answer a = it == answers.end() ? Answer{Answer::ok, QJsonObject{}} : it->second;
    if (a.kind == Answer::down)
      return CallResult{false, {}, QStringLiteral("网络不太好，稍后再试")};
    QJsonObject env{{"code", a.kind == Answer::ok ? 1 : 2}};
    if (a.kind == Answer::ok)
      env.insert("data", a.value);
    else
      env.insert("msg", a.value);
    const QString text = QString::fromUtf8(QJsonDocument(env).toJson(QJsonDocument::Compact));
    return CallResult{true, toJson(ApiReply{200, text}), {}};
  }
  void fetch(const QUrl& url, sprite::FetchDone done) {
    ++fetches;
    if (held.count(url.toString())) {
      heldAnswers[url.toString()] = std::move(done);
      return;
    }
    const auto it = pictures.find(url.toString());
    done(it == pictures.end() ? std::nullopt : std::optional<QByteArray>(it->second));
  }

  std::map<QString, sprite::FetchDone> heldAnswers;
};

}  // namespace kv::test
