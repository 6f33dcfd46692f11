#pragma once
// The sync concern of a pet window over a scripted bridge and virtual time. The service
// answers through `api_call` from the session, pet and sync members below; pictures come
// from a fetcher that serves well-formed sheets under the image domain of the build.
//
// It builds the sync with its sleep and tray parts around a recording view port instead of
// the assembled pet (PartsFixture): the checks read every call the sync makes of the views,
// also those the real views would not show (a hide with nothing shown, a bind hint repeated
// over the same hint), free of the views' own rule of which content may replace which. How
// the parts are joined is tested on the assembled pet (tests/pet_parts).

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>
#include <map>
#include <memory>
#include <set>

#include "tests/support/fake_bridge.h"
#include "tests/support/pet_account_probe.h"
#include "tests/support/service_script.h"
#include "ui/api/client.h"
#include "ui/pet-window/pet_notices.h"
#include "ui/pet-window/pet_sleep.h"
#include "ui/pet-window/pet_start.h"
#include "ui/pet-window/pet_sync.h"
#include "ui/pet-window/pet_tray.h"
#include "ui/pet-window/pet_window.h"

inline void initSyncAssets() { Q_INIT_RESOURCE(assets); }

namespace kv::test {

// What the views were asked, one line each.
class RecordingBubbles final : public BubblePort {
 public:
  void showBubble(const std::vector<Notice>& e) override {
    log.push_back(QStringLiteral("bubble %1").arg(e.size()));
  }
  void showHeldBadge() override { log.push_back("badge"); }
  void showHint(const QString& text, qint64 ms) override {
    small = true;
    log.push_back(QStringLiteral("hint %1 %2").arg(ms).arg(text));
  }
  void showBindHint(const QString& title, const QString& sub, const QString& button) override {
    small = true;
    log.push_back(QStringLiteral("bind %1 %2").arg(title, button));
    bindSub = sub;
    if (onBindHint) onBindHint();
  }
  void hideBubble() override {
    small = false;
    log.push_back("hide");
  }
  bool smallBubbleShown() const override { return small; }
  void showNoticeCard() override { log.push_back("card"); }
  void hideCard() override { log.push_back("card hide"); }
  int countOf(const QString& prefix) const {
    int n = 0;
    for (const QString& l : log) n += l.startsWith(prefix);
    return n;
  }
  std::vector<QString> log;
  QString bindSub;  // the sub-line of the last bind or keychain hint
  std::function<void()> onBindHint;
  bool small = false;
};

inline QJsonObject lookOf(const QString& name) {
  QJsonArray idle{0, 1, 2, 3}, sleep{18, 19};
  return QJsonObject{
      {"url", QStringLiteral("https://img.kivomi.example/pets/%1/sheet.png").arg(name)},
      {"manifest", QJsonObject{{"actions", QJsonObject{{"idle", idle}, {"sleep", sleep}}}}}};
}

inline QJsonObject petJson(const QString& name, const QString& version, bool sleeping = false,
                           const QJsonObject& sprite = {}) {
  return QJsonObject{{"name", name},
                     {"status_text", name + "在发呆"},
                     {"sleeping", sleeping},
                     {"appearance_version", version},
                     {"sprite", sprite.isEmpty() ? lookOf(name) : sprite}};
}

inline QJsonObject noticeJson(const QString& id, int count) {
  return QJsonObject{{"id", id},
                     {"ids", QJsonArray{id + "-m"}},
                     {"count", count},
                     {"text", "新消息"},
                     {"created_at", 1790000000}};
}

class SyncFixture : public ::testing::Test, public ServiceScript, public PictureServer {
 public:
  SyncFixture()
      : bridge(loop), native(bridge), prefs(dir.filePath("prefs.ini")), images(loop, fetcher()) {
    initSyncAssets();  // the template pet's sheet
    window.resize(260, 300);
    bridge.answer(
        "pet_work_area",
        QJsonObject{
            {"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1040}, {"scale", 1}, {"monitor", "m"}});
    bridge.answer("system_info", QJsonObject{{"os", "linux"}, {"app_version", "1.0.0"}});
    bridge.answer("token_get", QString(64, 'a'));
    bridge.answer("screen_locked", false);
    bridge.answer("user_idle_seconds", 5);
    answerOn(bridge);
    bridge.on("api_call", [this](const QJsonObject& a) {
      scriptService();
      return answer(a);
    });
    for (const QString& n : {QStringLiteral("tuanzi"), QStringLiteral("mochi")})
      pictures[QStringLiteral("https://img.kivomi.example/pets/%1/sheet.png").arg(n)] =
          pngOf(64 * 20, 56);
    pet = std::make_unique<PetWindow>(
        &window, account, native, prefs, loop, [] { return 0.9; }, &images);
    notices = std::make_unique<PetNotices>(prefs);
    api = std::make_unique<ApiClient>(native, loop, [] { return 0.5; });
    sleep = std::make_unique<PetSleep>(*pet, *notices, bubbles);
    sync = std::make_unique<PetSync>(*pet, account, *api, *notices, bubbles, *sleep);
    tray = std::make_unique<PetTray>(*pet, *notices, *sleep, bubbles);
    QObject::connect(sync.get(), &PetSync::stateChanged, tray.get(), &PetTray::update);
    sync->attach();
  }
  ~SyncFixture() override {
    tray.reset();
    sync.reset();
    sleep.reset();
    pet.reset();
  }

  // Boots the window (session, pet, first sync) and lets every answer arrive.
  void boot() {
    startPet(*pet, *sync);
    loop.advance(50);
  }
  void runSync() {
    sync->syncOnce();
    loop.advance(50);
  }
  const PetWindowState& s() const { return pet->state(); }
  size_t syncRequests() const { return requests("sync"); }
  size_t requests(const QString& what) const {
    size_t n = 0;
    for (const auto& c : bridge.callsOf("api_call"))
      n += c.args.value("path").toString().startsWith("/api/desktopPet/" + what);
    return n;
  }
  QUrlQuery lastSyncQuery() const {
    QString path;
    for (const auto& c : bridge.callsOf("api_call"))
      if (c.args.value("path").toString().startsWith("/api/desktopPet/sync"))
        path = c.args.value("path").toString();
    return QUrlQuery(QUrl(path).query());
  }
  QJsonObject lastTray() const {
    const auto t = bridge.callsOf("tray_update");
    return t.empty() ? QJsonObject{} : t.back().args;
  }
  bool logged(const QString& part) const {
    for (const auto& c : bridge.callsOf("debug_log"))
      if (c.args.value("line").toString().contains(part)) return true;
    return false;
  }

  QTemporaryDir dir;
  ManualLoop loop{1000};
  FakeBridge bridge;
  Native native;
  Prefs prefs;
  sprite::ImageLoader images;
  QWidget window;
  RecordingBubbles bubbles;
  PetAccount account;  // the sync's, as in the assembled pet
  std::unique_ptr<PetWindow> pet;
  std::unique_ptr<PetNotices> notices;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<PetSleep> sleep;
  std::unique_ptr<PetSync> sync;
  std::unique_ptr<PetTray> tray;

  // The service. A data member that is nullopt answers with a network failure.
  std::optional<QJsonValue> sessionData = QJsonObject{{"poll_seconds", 10}};
  std::optional<QJsonValue> petData =
      QJsonObject{{"appearance_version", "a1"}, {"pet", petJson("tuanzi", "a1")}};
  std::optional<QJsonValue> syncData = QJsonObject{{"changed", false}};

 private:
  // The three members above, as the service answers them now.
  void scriptService() {
    const std::pair<const char*, const std::optional<QJsonValue>*> ops[] = {
        {"session", &sessionData}, {"pet", &petData}, {"sync", &syncData}};
    for (const auto& [op, data] : ops) *data ? serve(op, **data) : cut(op);
  }
};

}  // namespace kv::test
