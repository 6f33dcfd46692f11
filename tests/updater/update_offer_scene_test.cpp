// The update offer as a person meets it, on the X server: the program as it is assembled, its
// updater reading a manifest from a loopback update server and a package signed with a key made
// for the test. The pet holds up its sign; a click opens the card; "现在更新" downloads,
// verifies and installs the package, and the program restarts as the new version. Downloaded
// in the background, the sign says it is ready and "现在重启" installs it. Only the
// installer is the tests' own (the Linux one hands a package to the system's installer, where
// a person finishes); the restarted program reports its version. Pictures go to KV_SHOT_DIR.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/pet_main.h"
#include "tests/e2e/e2e_desktop.h"
#include "tests/updater/file_swap_installer.h"
#include "tests/updater/test_signer.h"
#include "tests/updater/update_server.h"

namespace kv {
namespace {

using e2e::boxOf;
using e2e::countColour;
using e2e::waitFor;
using e2e::xdo;

const QByteArray kManifestPath = "/desktop-pet/latest.json";
const QByteArray kPackagePath = "/pkg/kivomi-1.1.0";
const QColor kSign(0xff, 0xf6, 0xdc);
const QColor kAmber(0xff, 0xb8, 0x00);

QByteArray programFor(const char* version) { return test::standInProgram(version); }

QString readText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

class UpdateOfferScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "needs the test X server";
    kvInitAssets();
    // A home of its own: no preference of another test skips or snoozes the offer.
    for (const char* k : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      qputenv(k, QFile::encodeName(home_.path()));
    program_ = dir_.filePath("kivomi-desktop-pet");
    out_ = dir_.filePath("reported-version");
    ASSERT_TRUE(test::writeExecutable(program_, programFor("1.0.9")));
    qputenv("KV_TEST_VERSION_OUT", QFile::encodeName(out_));

    const QByteArray package = programFor("1.1.0");
    const QJsonObject entry{{"url", server_.url(kPackagePath)},
                            {"signature", signer_.sign(package)}};
    const QJsonObject manifest{{"version", "1.1.0"},
                               {"notes", "宠物会趴在视频窗口上陪你看；修复多显示器下的位置"},
                               {"platforms", QJsonObject{{"linux-x86_64", entry}}}};
    server_.files[kManifestPath] = {200, QJsonDocument(manifest).toJson()};
    server_.files[kPackagePath] = {200, package};
  }
  void TearDown() override {
    process_.reset();
    updater_.reset();
    host_.reset();
    qunsetenv("KV_TEST_VERSION_OUT");
  }

  // The program as it is assembled, unbound and without a service (the offer needs neither).
  // Its updater, pointed at the loopback server and the test's key, answers the update
  // commands and tells the windows; its first background pass runs at once.
  void start(bool background) {
    host_ = std::make_unique<Host>(loop_);
    Host& host = *host_;
    host.createWindows();
    host.bridge().add(cmd::kTokenGet, {}, [](const QJsonObject&, const Reply& r) { r.ok({}); });
    host.bridge().add(cmd::kApiCall, {}, [](const QJsonObject&, const Reply& r) {
      r.fail(QStringLiteral("网络不可用"));
    });
    UpdaterOptions o;
    o.manifestUrl = QUrl(server_.url(kManifestPath));
    o.publicKey = signer_.publicKeyText();
    o.currentVersion = "1.0.9";
    o.allowPlainHttp = true;
    updater_ = std::make_unique<Updater>(
        passes_, host.bridge(),
        std::make_unique<test::FileSwapInstaller>("linux-x86_64", program_, QStringList{}), o,
        UpdaterHooks{[&host] { host.releaseInstanceGuard(); }, [this] { ++quits_; }});
    updater_->registerCommands(host.bridge());
    host.setupWindows();
    process_ = std::make_unique<PetProcess>(host, loop_);
    process_->parts.boot();
    startBackgroundAfterFirstFrame(host, *process_, loop_);
    pet_ = host.window(labels::kPet);
    ASSERT_TRUE(waitFor([&] { return pet_->isVisible(); }, 5000));
    QTest::qWait(1500);  // placed, the bind window has opened
    if (QWidget* bind = host.window(labels::kBind)) bind->hide();
    updater_->setAutoUpdate(background);
    updater_->startBackgroundLoop();
    passes_.advance(kFirstPassMs);
  }

  QImage shot(const QString& name = {}) const {
    const QImage img = e2e::screenShot(QRect(pet_->mapToGlobal(QPoint(0, 0)), pet_->size()));
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (!name.isEmpty() && !dir.isEmpty() && QDir().mkpath(dir))
      img.save(dir + "/update-scene-" + name + ".png");
    return img;
  }
  void clickAt(QPoint inPet) const {
    const QPoint g = pet_->mapToGlobal(inPet);
    xdo({"mousemove", QString::number(g.x()), QString::number(g.y())});
    QTest::qWait(400);  // the window takes the mouse there
    xdo({"click", "1"});
  }

  // Waits for the sign, pictures it and clicks it; then waits for the card, pictures it and
  // clicks its first button. Empty when all went so, else what failed.
  QString signThenCard(const QString& tag) {
    QRect sign;
    if (!waitFor([&] { return (sign = boxOf(shot(), kSign, 3)).width() > 100; }, 15000))
      return "no sign";
    shot(tag + "sign");
    clickAt(sign.center());
    QRect amber;
    if (!waitFor([&] { return !(amber = boxOf(shot(), kAmber, 3)).isEmpty(); }, 5000))
      return "no card";
    const QImage card = shot(tag + "card");
    if (!boxOf(card, kSign, 3).isEmpty()) return "the sign stays under the card";
    // The icon's square is amber too; the lowest amber is the bar's first button.
    clickAt(boxOf(card, kAmber, 3, QRect(0, amber.bottom() - 24, card.width(), 25)).center());
    return {};
  }
  bool restartedAsNewVersion() {
    return waitFor([&] { return !readText(out_).isEmpty(); }, 20000) &&
           readText(out_) == "1.1.0 " + QString::number(QCoreApplication::applicationPid()) &&
           readText(program_) == QString::fromUtf8(programFor("1.1.0")).trimmed() && quits_ == 1;
  }

  QTemporaryDir home_, dir_;
  QString program_, out_;
  test::UpdateServer server_;
  test::TestSigner signer_;
  QtLoop loop_;
  ManualLoop passes_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<Updater> updater_;
  std::unique_ptr<PetProcess> process_;
  QWidget* pet_ = nullptr;
  int quits_ = 0;
};

TEST_F(UpdateOfferScene, TheSignTheCardAndNowRestartIntoTheNewVersion) {
  start(false);  // background downloads off: the pass offers the version
  const QString failed = signThenCard("1-");  // "现在更新"
  ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
  EXPECT_TRUE(restartedAsNewVersion()) << readText(out_).toStdString();
  EXPECT_EQ(server_.requests, (std::vector<QByteArray>{kManifestPath, kManifestPath, kPackagePath}))
      << "the pass, then the install's own check and download";
}

TEST_F(UpdateOfferScene, ADownloadedUpdateIsOfferedAndRestartsIntoIt) {
  start(true);                                      // the pass downloads and verifies the package
  const QString failed = signThenCard("2-ready-");  // "现在重启"
  ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
  EXPECT_TRUE(restartedAsNewVersion()) << readText(out_).toStdString();
  EXPECT_EQ(server_.requests, (std::vector<QByteArray>{kManifestPath, kPackagePath}))
      << "installed from the download, not fetched again";
}

}  // namespace
}  // namespace kv
