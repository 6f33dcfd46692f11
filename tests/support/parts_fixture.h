#pragma once
// The pet window as the program assembles it (PetParts) over a scripted bridge and virtual
// time, with the service and the pictures scripted (service_script.h). The work area is
// 1920 x 1040 at (0, 0).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "tests/support/fake_bridge.h"
#include "tests/support/service_script.h"
#include "ui/pet-window/pet_parts.h"
#include "ui/views/text_line.h"

inline void initPartsFixtureAssets() { Q_INIT_RESOURCE(assets); }

namespace kv::test {

inline QJsonObject areaJson(double x, double y, double w, double h) {
  return QJsonObject{{"x", x},      {"y", y},     {"width", w},
                     {"height", h}, {"scale", 1}, {"monitor", "m"}};
}

class PartsFixture : public ::testing::Test, public ServiceScript, public PictureServer {
 public:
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
    answerOn(bridge);
    serve("session", QJsonObject{{"poll_seconds", 10}});
    serve("pet", QJsonObject{{"appearance_version", "a1"},
                             {"pet", QJsonObject{{"name", "团子"}, {"status_text", "在发呆"}}}});
    serve("sync", QJsonObject{{"changed", false}});
    parts = std::make_unique<PetParts>(&window, bridge, loop,
                                       PetPartsOptions{.prefsFile = dir.filePath("prefs.ini"),
                                                       .petRand = [this] { return petDraw; },
                                                       .apiRand = [] { return 0.5; },
                                                       .fetcher = fetcher(),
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
};

}  // namespace kv::test
