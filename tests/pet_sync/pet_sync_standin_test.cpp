// The sync concern end to end against the stand-in service: the real bridge, token commands
// and request proxy, real HTTP on loopback, and the pet's pictures as the stand-in serves them.
// The desktop commands (screen, idle time, work area, tray) answer from this test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "buildconfig.h"
#include "native/host/bridge.h"
#include "native/host/context.h"
#include "native/proxy/proxy_commands.h"
#include "native/services/debug_log.h"
#include "native/services/service_commands.h"
#include "tests/pet_sync/sync_fixture.h"
#include "tests/support/standin_harness.h"

using namespace kv;

namespace {

// Runs the event loop until `ready` holds or 15 seconds pass.
bool waitFor(const std::function<bool()>& ready) {
  QElapsedTimer t;
  t.start();
  // Each pass blocks for at most 50 ms waiting for events, so `ready` is checked again at least
  // that often; the closing call reports the condition itself, so a condition met on the last pass
  // still passes even though the deadline ran out.
  while (!ready() && t.elapsed() < 15000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return ready();
}

const QString kImageHost = QStringLiteral("https://objects.storage.example/");

TEST(PetSyncStandin, BoundStartLoadsTheLookSyncsNoticesAndPushesTheTray) {
  initSyncAssets();
  QProcess standin;
  // startStandin runs the service in `standin`; an empty origin means it never reported where it
  // listens, and its output is printed to show why.
  const test::StandinStart started = test::startStandin(standin);
  ASSERT_TRUE(started.started);
  ASSERT_FALSE(started.origin.isEmpty()) << started.output.toStdString();
  const QString origin = started.origin;

  QTemporaryDir home;
  DebugLog log{home.path() + "/logs"};
  QtLoop loop;
  Bridge bridge;
  PetState state;
  WindowRegistry windows;
  NativeContext ctx{bridge, state, windows, loop};
  auto store = std::make_shared<test::MemoryStore>();
  const ServiceDeps deps = test::standinServiceDeps(store, home.path(), log, origin);
  registerServiceCommandsWith(ctx, deps);
  // The proxy shares the same store and installation id, so its requests to the origin carry
  // whatever token is saved later; the user agent is the app name plus the build's version.
  ApiProxy proxy(
      ProxyConfig{origin.toUtf8(), QByteArray("KivomiDesktopPet/") + build::kAppVersion, 20000},
      store, deps.installationId, loop);
  registerProxyCommands(ctx, proxy);
  std::vector<QJsonObject> trays;
  // The desktop commands answer fixed values: the screen is never locked, the user has been idle 3
  // seconds, and the work area is 1920 by 1040 at scale 1 on one monitor.
  bridge.add("screen_locked", {}, [](const QJsonObject&, const Reply& r) { r.ok(false); });
  bridge.add("user_idle_seconds", {}, [](const QJsonObject&, const Reply& r) { r.ok(3); });
  bridge.add("pet_work_area", {}, [](const QJsonObject&, const Reply& r) {
    r.ok(QJsonObject{
        {"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1040}, {"scale", 1}, {"monitor", "m"}});
  });
  // Every tray push is kept in order, so trays.back() is the state the tray last received.
  bridge.add("tray_update", {{"info", Arg::Object}}, [&](const QJsonObject& a, const Reply& r) {
    trays.push_back(a.value("info").toObject());
    r.ok();
  });

  // The pictures of the service's image host come from the stand-in; the loader's own rules
  // (https, the image domains of the build) still judge every address first.
  QNetworkAccessManager nam;
  QStringList fetched;
  sprite::ImageLoader images(loop, [&](const QUrl& url, sprite::FetchDone done) {
    const QString s = url.toString();
    if (!s.startsWith(kImageHost)) return done(std::nullopt);
    fetched.append(s);
    QNetworkReply* reply =
        nam.get(QNetworkRequest(QUrl(origin + "/_images/" + s.mid(kImageHost.size()))));
    // The reply is freed later, not at once, because the handler still reads from it; a network
    // error becomes nullopt, and otherwise the whole body goes to the loader.
    QObject::connect(reply, &QNetworkReply::finished, [reply, done] {
      reply->deleteLater();
      if (reply->error() != QNetworkReply::NoError) return done(std::nullopt);
      done(reply->readAll());
    });
  });

  // Bound before start: a token of the stand-in's account is stored.
  Native native{bridge};
  // The client talks through Native on the same bridge, so its calls reach the service through the
  // proxy commands registered above.
  ApiClient api{native, loop, systemRand()};
  {
    std::optional<ApiResult<BindTicket>> ticket;
    api.bindCreate([&](const ApiResult<BindTicket>& r) { ticket = r; });
    ASSERT_TRUE(waitFor([&] { return ticket.has_value(); }) && ticket->ok);
    // Scan must come before confirm; each control request is awaited before the next is sent, so
    // confirm is never sent before scan has finished.
    for (const char* step : {"scan", "confirm"}) {
      QNetworkRequest req(QUrl(origin + "/_control/" + step));
      req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
      QNetworkReply* c = nam.post(req, QByteArray("{}"));
      ASSERT_TRUE(waitFor([&] { return c->isFinished(); }));
      c->deleteLater();
    }
    std::optional<ApiResult<BindPollResult>> polled;
    api.bindPoll(ticket->value.poll_token, [&](const ApiResult<BindPollResult>& r) { polled = r; });
    ASSERT_TRUE(waitFor([&] { return polled.has_value(); }));
    ASSERT_TRUE(polled->value.token);
    api.saveToken(*polled->value.token);
    // saveToken goes through the bridge's token command, so the store fills only after the event
    // loop has run; the wait keeps the start below from reading no token.
    ASSERT_TRUE(waitFor([&] { return !store->token.isEmpty(); }));
  }

  QWidget window;
  window.resize(260, 300);
  Prefs prefs(home.filePath("prefs.ini"));
  PetAccount account;
  PetWindow pet(&window, account, native, prefs, loop, systemRand(), &images);
  PetNotices notices(prefs);
  test::RecordingBubbles bubbles;
  PetSleep sleep(pet, notices, bubbles);
  PetSync sync(pet, account, api, notices, bubbles, sleep);
  PetTray trayPart(pet, notices, sleep, bubbles);
  // Connected before attach and start, so the state change from the first sync reaches the tray.
  QObject::connect(&sync, &PetSync::stateChanged, &trayPart, &PetTray::update);
  sync.attach();
  startPet(pet, sync);

  ASSERT_TRUE(waitFor([&] { return !trays.empty() && notices.unread() > 0; }));
  EXPECT_TRUE(account.bound());
  ASSERT_TRUE(account.session());
  ASSERT_TRUE(account.pet());
  EXPECT_EQ(account.pet()->name, "团子");
  ASSERT_TRUE(pet.look().manifest);
  ASSERT_TRUE(pet.look().sheet);
  EXPECT_EQ(pet.look().sheet->img.width(), 64 * 24);  // the stand-in's sheet, not the template's
  EXPECT_TRUE(fetched.contains(kImageHost + "pets/tuanzi/sheet.png"))
      << fetched.join(' ').toStdString();
  EXPECT_EQ(bubbles.countOf("bubble"), 1);
  const QJsonObject tray = trays.back();
  EXPECT_TRUE(tray.value("bound").toBool());
  EXPECT_EQ(tray.value("name").toString(), "团子");
  EXPECT_EQ(tray.value("unread").toInt(), notices.unread());
  // The seen list is written once a notice has bubbled, and the first changed answer leaves its
  // fingerprint in the `v` cursor.
  EXPECT_FALSE(prefs.text(Pref::Seen).value_or("").isEmpty());
  EXPECT_FALSE(sync.cursors().v.isEmpty());

  // The account's first visit walks in, though its visit cursor was 0 until it came.
  int visitors = 0;
  // Connected before the visitor is posted, so the arrival cannot be missed.
  QObject::connect(&sync, &PetSync::visitorsArrived,
                   [&](const std::vector<VisitRecord>& v) { visitors += int(v.size()); });
  QNetworkRequest visit(QUrl(origin + "/_control/visitor"));
  visit.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* posted = nam.post(visit, QByteArray("{}"));
  ASSERT_TRUE(waitFor([&] { return posted->isFinished(); }));
  posted->deleteLater();
  // syncOnce asks at once rather than waiting out the schedule's interval.
  sync.syncOnce();
  EXPECT_TRUE(waitFor([&] { return visitors > 0; }));
  EXPECT_EQ(visitors, 1);

  // waitForFinished gives the killed process up to 3000 ms to end before the QProcess goes out of
  // scope.
  standin.kill();
  standin.waitForFinished(3000);
}

}  // namespace
