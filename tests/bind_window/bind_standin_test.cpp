// The bind window end to end: the real bridge, token commands, request proxy and QR command,
// real HTTP on loopback to the stand-in service, and the QR code read back from a picture of
// the window with zbarimg. Pictures of every state are kept for looking at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "buildconfig.h"
#include "native/host/context.h"
#include "native/proxy/proxy_commands.h"
#include "native/services/debug_log.h"
#include "native/services/service_commands.h"
#include "tests/support/standin_harness.h"
#include "ui/bind-window/bind_window.h"

using namespace kv;

namespace {

// Runs the event loop until `pred` holds or `ms` pass.
bool until(const std::function<bool()>& pred, int ms = 10000) {
  // Checks `pred` before each wait and once more after the deadline, so a condition that becomes
  // true on the last pass still counts. Each wait blocks for at most 50 ms, so replies and timers
  // run while the loop waits.
  QElapsedTimer t;
  t.start();
  while (!pred() && t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return pred();
}

class BindStandinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standin = new QProcess;
    const test::StandinStart s = test::startStandin(*standin);
    ASSERT_TRUE(s.started);
    ASSERT_FALSE(s.origin.isEmpty()) << s.output.toStdString();
    origin = s.origin;
  }
  static void TearDownTestSuite() {
    // The last test may already have killed the process, so this kill can find it stopped.
    standin->kill();
    standin->waitForFinished(3000);
    delete standin;
  }

  void SetUp() override {
    ASSERT_FALSE(origin.isEmpty());
    if (standin->state() == QProcess::Running) control("reset");
    const ServiceDeps deps = test::standinServiceDeps(store, home.path(), log, origin);
    registerServiceCommandsWith(ctx, deps);
    // The proxy and the service commands use the same store and the same installation id. This
    // lets a token the service confirms land in `store`, where the tests read it.
    proxy = std::make_unique<ApiProxy>(
        ProxyConfig{origin.toUtf8(), QByteArray("KivomiDesktopPet/") + build::kAppVersion, 20000},
        store, deps.installationId, loop);
    registerProxyCommands(ctx, *proxy);
    // Counts `desktop-bound` events so the first test can expect exactly one after a confirmed
    // binding.
    bridge.listen("desktop-bound", &bridge, [this](const QJsonValue&) { ++boundEvents; });
    // `shot` checks this 360×470 size again, so any widget that pushes the window larger fails the
    // picture step.
    win.resize(360, 470);
    win.setWindowTitle(QStringLiteral("绑定桌面宠物"));
    win.show();
    // Built last, after every command is registered and the window is shown. The tests then expect
    // the page to reach Wait with a QR picture with no further call.
    bind = std::make_unique<BindWindow>(&win, native, loop, systemRand());
  }
  // The page is destroyed first and on purpose, before the bridge, loop and window it was built
  // on.
  void TearDown() override { bind.reset(); }

  QJsonObject control(const QString& what, const QJsonObject& body = {}, bool get = false) {
    QNetworkRequest req(QUrl(origin + "/_control/" + what));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply =
        get ? nam.get(req) : nam.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
    std::optional<QByteArray> out;
    QObject::connect(reply, &QNetworkReply::finished, [&] { out = reply->readAll(); });
    until([&] { return out.has_value(); });
    reply->deleteLater();
    return QJsonDocument::fromJson(out.value_or(QByteArray())).object();
  }
  bool reach(BindWindow::State s, int ms = 8000) {
    return until([&] { return bind->state() == s; }, ms);
  }
  // Wait state alone is not enough for the QR tests: the `qr` box must also hold a decoded picture
  // before the screen is read.
  bool waitingWithCode() {
    return until([&] {
      auto* qr = win.findChild<QrBox*>("qr");
      return bind->state() == BindWindow::State::Wait && qr && qr->picture();
    });
  }
  // A picture of the window as it is on screen, at the screen's scale.
  QString shot(const QString& name) {
    // Flushes pending layout and paint events so the grab shows the current state.
    QCoreApplication::processEvents();
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR", QDir::tempPath() + "/bind-shots");
    QDir().mkpath(dir);
    EXPECT_EQ(win.size(), QSize(360, 470)) << name.toStdString();  // nothing pushed it larger
    const QString scale = QString::number(win.devicePixelRatioF());
    const QString path = dir + "/bind-" + name + "@" + scale + "x.png";
    EXPECT_TRUE(win.grab().save(path)) << path.toStdString();
    return path;
  }
  // Returns the text `zbarimg` decodes from the picture, trimmed. It is empty when the tool finds
  // nothing or cannot run.
  static QString zbar(const QString& png) {
    QProcess p;
    p.start("zbarimg", {"--raw", "-q", png});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  // Dereferences the result of `findChild` directly, so a misspelled object name crashes the test
  // instead of failing it.
  QString label(const char* name) { return win.findChild<QLabel*>(name)->text(); }

  static inline QProcess* standin = nullptr;
  static inline QString origin;
  QTemporaryDir home;
  // The log lives under the test's own home, so the first test can read back every file written
  // during the binding.
  DebugLog log{home.path() + "/logs"};
  QNetworkAccessManager nam;
  QtLoop loop;
  Bridge bridge;
  PetState state;
  WindowRegistry windows;
  // The context holds the bridge, state, registry and loop declared above it. It must be declared
  // after them so it is built after them and destroyed before them.
  NativeContext ctx{bridge, state, windows, loop};
  // Shared between the proxy and the service deps. Tests read `token` from it and set `refuse` to
  // make it reject a save.
  std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
  std::unique_ptr<ApiProxy> proxy;
  Native native{bridge};
  QWidget win;
  std::unique_ptr<BindWindow> bind;
  int boundEvents = 0;
};

TEST_F(BindStandinTest, ScanConfirmDoneWithTheCodeReadFromTheScreen) {
  ASSERT_TRUE(waitingWithCode());
  const QString code = control("state", {}, true).value("last_code").toString();
  ASSERT_FALSE(code.isEmpty());
  EXPECT_EQ(zbar(shot("wait")), origin + "/d/pet?b=" + code);

  control("scan", {{"code", code}, {"nickname", "小明🐕"}});
  ASSERT_TRUE(reach(BindWindow::State::Scanned));
  EXPECT_EQ(label("who"), "小明🐕");
  shot("scanned");

  control("confirm", {{"code", code}});
  ASSERT_TRUE(reach(BindWindow::State::Done));
  const QJsonObject after = control("state", {}, true);
  EXPECT_TRUE(after.value("tokens").toObject().contains(store->token))
      << store->token.toStdString();
  EXPECT_EQ(store->token.size(), 64);
  EXPECT_TRUE(until([&] { return boundEvents == 1; }));
  EXPECT_EQ(label("done-who"), "小明🐕");
  shot("done");
  // Nothing of the token in the diagnostic log.
  for (const QString& f : QDir(home.path() + "/logs").entryList(QDir::Files)) {
    QFile file(home.path() + "/logs/" + f);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(store->token.toUtf8())) << f.toStdString();
  }
}

TEST_F(BindStandinTest, ExpiredCancelledFailedAndAStoreThatRefuses) {
  struct Case {
    const char* control;
    QJsonObject body;
    BindWindow::State state;
    const char* label;
    QString text;
    const char* shot;
  };
  const std::vector<Case> cases = {
      {"expire", {}, BindWindow::State::Expired, "exp-title", "二维码已失效", "expired"},
      {"cancel", {}, BindWindow::State::Expired, "exp-title", "已在手机上取消", "cancelled"},
      {"fail",
       {{"message", "<b>该账号</b>已绑定太多设备\n请先解绑"}},
       BindWindow::State::Error,
       "err-text",
       "<b>该账号</b>已绑定太多设备 请先解绑",
       "failed"},
      {"confirm",
       {},
       BindWindow::State::Error,
       "err-text",
       "系统钥匙串没有允许保存绑定信息。点“重试”再扫一次，系统弹窗时点“始终允许”",
       "store-refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // Only the `confirm` case makes the store refuse. Every earlier case leaves it accepting.
    store->refuse = QString(c.control) == "confirm";
    // Each pass needs a fresh code. The `retry` or `refresh2` click at the end of the pass before
    // has started one.
    ASSERT_TRUE(waitingWithCode());
    QJsonObject body = c.body;
    body["code"] = control("state", {}, true).value("last_code");
    control(c.control, body);
    ASSERT_TRUE(reach(c.state));
    // In the `fail` case the markup comes back as literal text and the line break as a space, as
    // the expected string shows.
    EXPECT_EQ(label(c.label), c.text);
    shot(c.shot);
    // Error offers `retry` and the Expired section offers `refresh2`. The click leaves the page
    // asking for the next pass's code.
    win.findChild<QPushButton*>(c.state == BindWindow::State::Error ? "retry" : "refresh2")
        ->click();
  }
  // Even the confirmed case sends no `desktop-bound` event, because the refusing store never
  // accepted the token.
  EXPECT_EQ(boundEvents, 0);
}

TEST_F(BindStandinTest, RevocationAndALongReasonKeepTheLayout) {
  ASSERT_TRUE(waitingWithCode());
  // The reason text runs past 10000 characters, to show that the revocation bar keeps the window
  // at its fixed size.
  bridge.emitEvent("desktop-session-revoked",
                   QJsonObject{{"reason", "unbound"},
                               {"reason_text", "这台电脑已在手机上解除绑定，请重新扫码 " +
                                                   QString(10000, u'长')}});
  ASSERT_TRUE(until([&] { return win.findChild<QLabel*>("reason")->isVisible(); }));
  // Revocation also asks for a new code, so the page must come back to Wait with a picture.
  ASSERT_TRUE(waitingWithCode());
  shot("revoked");
  // The layout's minimum height must still fit 470, on top of `shot`'s own size check.
  EXPECT_LE(win.layout()->minimumSize().height(), 470);
}

// Last: the stand-in goes away in the middle of a binding.
TEST_F(BindStandinTest, ZServiceGoneMidBindKeepsPollingQuietly) {
  ASSERT_TRUE(waitingWithCode());
  standin->kill();
  standin->waitForFinished(3000);
  // The predicate never holds, so this spins events for the full five seconds while polls fail
  // against the dead service.
  until([] { return false; }, 5000);
  // Failed polls neither leave Wait nor stop polling.
  EXPECT_EQ(bind->state(), BindWindow::State::Wait);
  EXPECT_TRUE(bind->polling());
  // The window still answers: a new code fails with the network text.
  win.findChild<QPushButton*>("download")->click();
  // Revocation forces a new code request. With no service this ends in Error. The 30-second limit
  // leaves room for the connection failure to surface.
  bridge.emitEvent("desktop-session-revoked", QJsonObject{});
  ASSERT_TRUE(reach(BindWindow::State::Error, 30000));
  EXPECT_FALSE(label("err-text").isEmpty());
  shot("error");
}

}  // namespace
