// The whole update path against a loopback update server: the manifest and a package signed
// at test time, downloaded, verified, installed over a small stand-in program, which the
// restart then runs and which reports its version.

#include "native/updater/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "native/host/bridge.h"
#include "native/updater/x11/deb_installer.h"
#include "tests/updater/file_swap_installer.h"
#include "tests/updater/test_signer.h"
#include "tests/updater/update_server.h"

namespace kv {
namespace {

using test::Served;
using test::TestSigner;

// Both paths are keys into the server's file map, and the manifest built by serve points its
// package entry at kPackagePath through server_.url, so a successful install fetches exactly these
// two paths, in this order.
const QByteArray kManifestPath = "/desktop-pet/latest.json";
const QByteArray kPackagePath = "/pkg/kivomi-1.1.0";

// The padding makes the package large enough to arrive in several pieces.
QByteArray programFor(const char* version) { return test::standInProgram(version, 600); }

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UpdaterTest : public ::testing::Test {
 public:
  // Tests that loop over cases call SetUp again to restore the program, package and manifest,
  // while requests, events and hooks carry over unless the test clears them.
  void SetUp() override {
    program_ = dir_.filePath("kivomi-desktop-pet");
    out_ = dir_.filePath("reported-version");
    ASSERT_TRUE(test::writeExecutable(program_, programFor("1.0.9")));
    qputenv("KV_TEST_VERSION_OUT", QFile::encodeName(out_));
    package_ = programFor("1.1.0");
    serve("1.1.0", signer_.sign(package_));
    server_.files[kPackagePath] = Served{200, package_};
  }
  // SetUp sets this variable for the whole test process, so it is removed here once the test is
  // over.
  void TearDown() override { qunsetenv("KV_TEST_VERSION_OUT"); }

  // Assigning a whole Served resets the manifest's status, cut and announced length as well as its
  // body; passing QJsonValue::Undefined as notes leaves the key out, and key picks the platform
  // entry the updater must find.
  void serve(const QJsonValue& version, const QString& signature,
             const QJsonValue& notes = "修复了一些问题", const QString& key = "linux-x86_64") {
    QJsonObject entry{{"url", server_.url(kPackagePath)}, {"signature", signature}};
    QJsonObject m{{"version", version}, {"platforms", QJsonObject{{key, entry}}}};
    if (!notes.isUndefined()) m.insert("notes", notes);
    server_.files[kManifestPath] = Served{200, QJsonDocument(m).toJson()};
  }

  // Called again within one test, this builds a new Updater over the same bridge and server;
  // without an installer it swaps program_ in place for the linux-x86_64 target.
  void makeUpdater(Loop& loop, std::unique_ptr<UpdateInstaller> installer = nullptr) {
    if (!installer)
      installer =
          std::make_unique<test::FileSwapInstaller>("linux-x86_64", program_, QStringList{});
    UpdaterOptions o;
    o.manifestUrl = QUrl(server_.url(kManifestPath));
    o.publicKey = signer_.publicKeyText();
    o.currentVersion = "1.0.9";
    o.allowPlainHttp = true;
    // The 4 MiB cap lies far below the 2'147'483'648 bytes announced by the bad cases, so those
    // must be refused from the header alone.
    o.packageMaxBytes = 4 * 1024 * 1024;
    // The hooks only record their names, so tests can check both that they ran and that
    // "release-guard" came before "quit".
    UpdaterHooks hooks{[this] { hooks_.push_back("release-guard"); },
                       [this] { hooks_.push_back("quit"); }};
    updater_ = std::make_unique<Updater>(loop, bridge_, std::move(installer), o, hooks);
    updater_->registerCommands(bridge_);
    // std::exchange returns the previous flag: false on the first call, which registers the
    // listeners, and true afterwards, which returns early so each event is recorded once even when
    // the updater is rebuilt.
    if (std::exchange(listening_, true)) return;
    for (const QString& name :
         {event::kUpdateAvailable, event::kUpdateReady, event::kUpdateProgress}) {
      bridge_.listen(name, &bridge_,
                     [this, name](const QJsonValue& v) { events_.emplace_back(name, v); });
    }
  }

  // Starts a call; the result fills in when it is answered.
  std::shared_ptr<std::optional<CallResult>> call(const QString& name, QJsonObject args = {}) {
    // The result lives on the heap so the callback can fill it after this frame is gone; an empty
    // optional means the call was never answered, which the install test relies on.
    auto r = std::make_shared<std::optional<CallResult>>();
    bridge_.call(name, args, [r](const CallResult& c) { *r = c; });
    return r;
  }
  // Waits up to 15 s and names the command if no answer came; on a timeout a default-constructed
  // CallResult is returned.
  CallResult answer(const QString& name, QJsonObject args = {}) {
    auto r = call(name, args);
    EXPECT_TRUE(QTest::qWaitFor([&] { return r->has_value(); }, 15000)) << name.toStdString();
    return r->value_or(CallResult{});
  }
  QStringList eventNames() const {
    QStringList n;
    for (const auto& [name, v] : events_) n << name;
    return n;
  }
  QString reported() const { return QString::fromUtf8(readFile(out_)).trimmed(); }
  bool waitReported(const QString& want) {
    return QTest::qWaitFor([&] { return reported() == want; }, 15000);
  }
  // The restarted program reports this process's id, which ties a report to this test run.
  QString pid() const { return QString::number(QCoreApplication::applicationPid()); }
  // The program folder holds exactly the program (and the report once it ran).
  QStringList folder() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

  // Declared first, so the folder is destroyed after every member below that may still touch files
  // in it.
  QTemporaryDir dir_;
  QString program_, out_;
  QByteArray package_;
  test::UpdateServer server_;
  TestSigner signer_;
  Bridge bridge_;
  QtLoop qtLoop_;
  std::unique_ptr<Updater> updater_;
  bool listening_ = false;
  std::vector<QString> hooks_;
  std::vector<std::pair<QString, QJsonValue>> events_;
};

// The install is started without waiting, so the second install and the apply below arrive while
// it is still running.
TEST_F(UpdaterTest, InstallDownloadsVerifiesReplacesAndTheRestartedProgramReportsItsVersion) {
  makeUpdater(qtLoop_);
  auto r = call(cmd::kUpdateInstall);
  // One install at a time: a second one, or an apply, meanwhile is refused.
  const CallResult again = answer(cmd::kUpdateInstall);
  const CallResult apply = answer(cmd::kUpdateApply);
  EXPECT_FALSE(again.ok);
  EXPECT_FALSE(apply.ok);
  // The report only appears once the replaced program has run, so its "1.1.0" shows both the swap
  // and the restart.
  ASSERT_TRUE(waitReported("1.1.0 " + pid())) << reported().toStdString();
  EXPECT_EQ(readFile(program_), package_);
  // Only the program and its report remain: the download left no other file in the folder.
  EXPECT_EQ(folder(), QStringList({"kivomi-desktop-pet", "reported-version"}));
  EXPECT_EQ(hooks_, (std::vector<QString>{"release-guard", "quit"}));
  // Gives late events a moment to arrive before they are counted.
  QTest::qWait(50);
  EXPECT_EQ(eventNames(), QStringList({event::kUpdateProgress, event::kUpdateProgress}));
  EXPECT_EQ(events_[0].second, QJsonValue("downloading"));
  EXPECT_EQ(events_[1].second, QJsonValue("installed"));
  EXPECT_FALSE(r->has_value()) << "the program restarts instead of answering";
  // Two requests are the manifest and the package; the refused second install fetched nothing.
  ASSERT_EQ(server_.requests.size(), 2u) << "nothing fetched twice";
  EXPECT_EQ(server_.accepts.back(), "application/octet-stream");
  EXPECT_TRUE(server_.userAgents.back().startsWith("KivomiDesktopPet-Updater/"));
}

// Every case spoils one part of an otherwise valid update after SetUp has restored the defaults,
// and every install must fail with a message and leave the program as it was.
TEST_F(UpdaterTest, BadUpdatesAreRefusedAndTheProgramIsUntouched) {
  TestSigner other;
  const struct {
    const char* what;
    std::function<void(UpdaterTest&)> spoil;
  } cases[] = {
      {"altered after signing",
       [](UpdaterTest& t) { t.server_.files[kPackagePath].body[20] ^= 1; }},
      {"signed by another key",
       [&other](UpdaterTest& t) { t.serve("1.1.0", other.sign(t.package_)); }},
      {"legacy form, altered",
       [](UpdaterTest& t) {
         // Signed in the signer's other form, then altered by one trailing byte, so that form's
         // check is also exercised on changed data.
         t.serve("1.1.0", t.signer_.sign(t.package_, false));
         t.server_.files[kPackagePath].body.append('\n');
       }},
      {"truncated download",
       [](UpdaterTest& t) { t.server_.files[kPackagePath].cutAfter = t.package_.size() / 2; }},
      {"2 GB Content-Length",
       [](UpdaterTest& t) { t.server_.files[kPackagePath].announcedLength = 2'147'483'648LL; }},
      {"package missing", [](UpdaterTest& t) { t.server_.files.erase(kPackagePath); }},
      {"manifest not JSON",
       [](UpdaterTest& t) { t.server_.files[kManifestPath].body = "<html>hello</html>"; }},
      {"manifest of 2 GB",
       [](UpdaterTest& t) { t.server_.files[kManifestPath].announcedLength = 2'147'483'648LL; }},
      {"manifest server error",
       [](UpdaterTest& t) { t.server_.files[kManifestPath].status = 500; }},
      {"version 1.0.9.1", [](UpdaterTest& t) { t.serve("1.0.9.1", t.signer_.sign(t.package_)); }},
      {"version v2", [](UpdaterTest& t) { t.serve("v2", t.signer_.sign(t.package_)); }},
  };
  // One updater serves all cases; only the served files and the program are reset per case.
  makeUpdater(qtLoop_);
  const QByteArray before = readFile(program_);
  for (const auto& c : cases) {
    // SetUp writes the same 1.0.9 bytes again, so before still describes the expected program.
    SetUp();
    c.spoil(*this);
    events_.clear();
    const CallResult r = answer(cmd::kUpdateInstall);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.error.isEmpty()) << c.what;
    // Setting KV_SHOW_ERRORS prints each case's error message, to read them without a debugger.
    if (qEnvironmentVariableIsSet("KV_SHOW_ERRORS")) qInfo() << c.what << r.error;
    EXPECT_EQ(readFile(program_), before) << c.what;
    EXPECT_EQ(folder(), QStringList{"kivomi-desktop-pet"}) << c.what;
    EXPECT_TRUE(hooks_.empty()) << c.what;
    // The && short-circuits, so events_.back() is read only when a progress event exists and the
    // list is not empty.
    EXPECT_FALSE(eventNames().contains(event::kUpdateProgress) &&
                 events_.back().second == QJsonValue("installed"))
        << c.what;
  }
}

TEST_F(UpdaterTest, CheckAnswersTheOfferOrNullAndInstallSaysUpToDate) {
  makeUpdater(qtLoop_);
  // Notes of 500 copies of one character; the offer below carries only the first 300.
  serve("1.1.0", signer_.sign(package_), QString(500, QChar(0x4FEE)));
  CallResult r = answer(cmd::kUpdateCheck);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const QJsonObject info = r.value.toObject();
  EXPECT_EQ(info.value("version"), "1.1.0");
  EXPECT_EQ(info.value("current"), "1.0.9");
  EXPECT_EQ(info.value("notes").toString(), QString(300, QChar(0x4FEE)));

  // With the notes key left out, the offer still has notes, as an empty string.
  serve("1.1.0", signer_.sign(package_), QJsonValue::Undefined);
  EXPECT_EQ(answer(cmd::kUpdateCheck).value.toObject().value("notes"), "");

  // Offering the running version: check answers null, and install succeeds with a message string
  // instead of installing anything.
  serve("1.0.9", signer_.sign(package_));
  r = answer(cmd::kUpdateCheck);
  EXPECT_TRUE(r.ok && r.value.isNull());
  r = answer(cmd::kUpdateInstall);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, QJsonValue("已是最新版本"));

  // A manifest without an entry for this platform is a failure, not "up to date".
  server_.files[kManifestPath].body = R"({"version":"1.2.0","platforms":{}})";
  // The manifest body is replaced directly, leaving the 1.2.0 version valid but with no platform
  // entry.
  r = answer(cmd::kUpdateCheck);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains("linux-x86_64"));
  // A failed check reports nothing to the windows and ends nothing.
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(hooks_.empty());
}

// With nothing waiting, apply restarts the current program, which reports 1.0.9, and fetches
// nothing.
TEST_F(UpdaterTest, ApplyWithNothingWaitingRestartsTheRunningProgram) {
  makeUpdater(qtLoop_);
  const CallResult r = answer(cmd::kUpdateApply);
  EXPECT_TRUE(r.ok);
  ASSERT_TRUE(waitReported("1.0.9 " + pid()));
  EXPECT_EQ(hooks_, (std::vector<QString>{"release-guard", "quit"}));
  EXPECT_TRUE(server_.requests.empty());
}

// Time moves here only when manual_ is advanced, so the pass timers fire exactly when a test asks.
class UpdaterLoopTest : public UpdaterTest {
 protected:
  // Members of this class are destroyed before those of the base, so without this reset manual_
  // would go first while updater_ still held it.
  ~UpdaterLoopTest() override { updater_.reset(); }  // before the loop it uses

  // Runs the pass that is due and waits until it has told the windows, or settles.
  void runPassAt(qint64 ms, size_t eventsBefore) {
    // A pass that announces nothing never satisfies the wait; its 5 s timeout is ignored and the
    // short wait after it lets trailing work finish.
    manual_.advance(ms);
    (void)QTest::qWaitFor([&] { return events_.size() > eventsBefore; }, 5000);
    QTest::qWait(30);
  }
  ManualLoop manual_;
};

TEST_F(UpdaterLoopTest, ThePassDownloadsAheadAndApplyInstallsTheWaitingUpdate) {
  makeUpdater(manual_);
  updater_->startBackgroundLoop();
  // One millisecond short of the first pass, so nothing may be requested yet.
  manual_.advance(kFirstPassMs - 1);
  QTest::qWait(50);
  EXPECT_TRUE(server_.requests.empty()) << "nothing before a minute";
  // The last millisecond brings the clock to exactly kFirstPassMs.
  runPassAt(1, 0);
  ASSERT_EQ(eventNames(), QStringList{event::kUpdateReady});
  EXPECT_EQ(events_[0].second.toObject().value("version"), "1.1.0");
  EXPECT_EQ(updater_->pendingVersion(), "1.1.0");
  // The pass only downloads; the program is replaced only by apply or quitting.
  EXPECT_EQ(readFile(program_), programFor("1.0.9")) << "nothing installed ahead";

  // Six hours after the end of the pass, the same version is offered and fetched again.
  manual_.advance(kPassPauseMs - 1);
  // Still one millisecond short of the pause, so only the first pass's two requests exist.
  QTest::qWait(50);
  EXPECT_EQ(server_.requests.size(), 2u);
  // The second pass fetches the manifest and the package again, bringing the count from 2 to 4.
  runPassAt(1, 1);
  EXPECT_EQ(eventNames(), QStringList({event::kUpdateReady, event::kUpdateReady}));
  EXPECT_EQ(server_.requests.size(), 4u);

  // Apply installs the package held from the pass, so no request is added.
  const CallResult r = answer(cmd::kUpdateApply);
  EXPECT_TRUE(r.ok);
  ASSERT_TRUE(waitReported("1.1.0 " + pid()));
  EXPECT_FALSE(updater_->hasPending());
  EXPECT_EQ(server_.requests.size(), 4u) << "apply uses the waiting package";
}

// In both cases the pass offers the update without holding a package: once because automatic
// updating is off, once because the package answers 404.
TEST_F(UpdaterLoopTest, WithoutAutoUpdateOrAfterAFailedDownloadThePassOnlyOffers) {
  const struct {
    const char* what;
    bool autoOn;
    bool packageThere;
  } cases[] = {{"auto off", false, true}, {"download fails", true, false}};
  for (const auto& c : cases) {
    SetUp();
    if (!c.packageThere) server_.files.erase(kPackagePath);
    events_.clear();
    // A new updater per case; the bridge listeners registered for the first one keep recording
    // events.
    makeUpdater(manual_);
    if (!c.autoOn) EXPECT_TRUE(answer(cmd::kUpdateAutoSet, {{"enabled", false}}).ok);
    updater_->startBackgroundLoop();
    runPassAt(kFirstPassMs, 0);
    EXPECT_EQ(eventNames(), QStringList{event::kUpdateAvailable}) << c.what;
    EXPECT_FALSE(updater_->hasPending()) << c.what;
    // The last request shows how far the pass got: with auto on it tried the package and failed,
    // with auto off it stopped at the manifest.
    EXPECT_EQ(server_.requests.back(), c.autoOn ? kPackagePath : kManifestPath) << c.what;
    server_.requests.clear();
  }
}

TEST_F(UpdaterLoopTest, AFailedCheckIsSilentAndTriedAgainSixHoursLater) {
  // An unparsable manifest makes the first check fail.
  server_.files[kManifestPath].body = "{";
  makeUpdater(manual_);
  updater_->startBackgroundLoop();
  manual_.advance(kFirstPassMs);
  // Waits until the failing manifest has been requested, then longer for any event it might cause.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.requests.size() == 1; }, 5000));
  QTest::qWait(100);
  EXPECT_TRUE(events_.empty());
  // A valid manifest is served for the retry, which must wait for the full pause.
  serve("1.1.0", signer_.sign(package_));
  manual_.advance(kPassPauseMs - 1);
  QTest::qWait(50);
  EXPECT_EQ(server_.requests.size(), 1u);
  // The retry offers the package as ready, with no trace of the earlier failure.
  runPassAt(1, 0);
  EXPECT_EQ(eventNames(), QStringList{event::kUpdateReady});
}

TEST_F(UpdaterLoopTest, QuittingInstallsTheWaitingUpdateWithoutRestarting) {
  makeUpdater(manual_);
  // Nothing is waiting yet, so quitting installs nothing.
  EXPECT_FALSE(updater_->installPendingOnQuit());
  updater_->startBackgroundLoop();
  runPassAt(kFirstPassMs, 0);
  ASSERT_TRUE(updater_->hasPending());
  // Quitting installs the waiting package in place and clears it; no hook runs, so nothing is
  // restarted.
  EXPECT_TRUE(updater_->installPendingOnQuit());
  EXPECT_FALSE(updater_->hasPending());
  EXPECT_EQ(readFile(program_), package_);
  EXPECT_EQ(folder(), QStringList{"kivomi-desktop-pet"});
  EXPECT_TRUE(hooks_.empty()) << "the tray ends the process; nothing restarts";
}

// The Debian package: the verified package goes to the system's installer and the program
// goes on; once the package manager has renamed the new program over it, it restarts into it.
TEST_F(UpdaterLoopTest, APackageGoesToTheSystemsInstallerAndTheReplacedProgramRestarts) {
  // The manifest offers the package under the deb platform key.
  serve("1.1.0", signer_.sign(package_), "修复了一些问题", "linux-x86_64-deb");
  QStringList opened;
  DebPackageInstaller::Options o{
      program_, {}, program_, dir_.filePath("Downloads"), [&opened](const QString& f) {
        // The comma operator records the path and then reports success.
        return opened << f, true;
      }};
  makeUpdater(manual_, std::make_unique<DebPackageInstaller>(o));
  updater_->startBackgroundLoop();

  // Install saves the package under Downloads and opens it, answering with a message that names
  // the saved path, while the running program stays as it was.
  const CallResult r = answer("update_install");
  const QString saved = dir_.filePath("Downloads/kivomi-desktop-pet_1.1.0_amd64.deb");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(r.value.toString().contains(saved)) << r.value.toString().toStdString();
  EXPECT_EQ(opened, QStringList{saved});
  EXPECT_EQ(readFile(saved), package_);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(saved).constData(), &st), 0);
  // Only the permission bits are compared; 0644 lets other users read the saved package.
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "readable by the system's installer";
  EXPECT_TRUE(hooks_.empty()) << "the program goes on";
  EXPECT_EQ(readFile(program_), programFor("1.0.9"));

  // A waiting update is not opened on the way out: that would need the user.
  runPassAt(kFirstPassMs, events_.size());
  ASSERT_TRUE(updater_->hasPending());
  EXPECT_FALSE(updater_->installPendingOnQuit());
  EXPECT_TRUE(updater_->hasPending());

  // The package manager's upgrade: the new file is renamed over the running one.
  const QString incoming = dir_.filePath("kivomi-desktop-pet.dpkg-new");
  // The new program is written under a temporary name with owner rights only, as the package
  // manager would unpack it.
  QFile f(incoming);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(package_);
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  f.close();
  // rename replaces the directory entry in one step, so the watched path now names a new file.
  ASSERT_EQ(
      std::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(program_).constData()),
      0);
  // The folder's change notification is delivered on the event loop, so it needs real time.
  QTest::qWait(200);  // the folder's change arrives
  // One millisecond short of the settle time nothing restarts; the last millisecond lets the watch
  // restart into the new program.
  manual_.advance(ReplacementWatch::kSettleMs - 1);
  QTest::qWait(50);
  EXPECT_TRUE(hooks_.empty()) << "not before the new file has settled";
  manual_.advance(1);
  ASSERT_TRUE(waitReported("1.1.0 " + pid())) << reported().toStdString();
  EXPECT_EQ(hooks_, (std::vector<QString>{"release-guard", "quit"}));
}

// Appending keeps the same file and removal leaves no file behind, so neither counts as a
// replacement, even after ten settle periods.
TEST(ReplacementWatch, AProgramChangedInPlaceOrRemovedIsNotRestarted) {
  QTemporaryDir dir;
  const QString program = dir.filePath("kivomi-desktop-pet");
  QFile f(program);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\n");
  f.close();
  ManualLoop loop;
  int fired = 0;
  ReplacementWatch watch(loop, program, program, [&fired] { ++fired; });
  // Written in place (the same file), then removed as a package removal does.
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("# more\n");
  f.close();
  QTest::qWait(100);
  ASSERT_TRUE(QFile::remove(program));
  QTest::qWait(200);
  loop.advance(10 * ReplacementWatch::kSettleMs);
  EXPECT_EQ(fired, 0);
}

TEST(UpdatedPredecessor, TheRestartedProgramWaitsUntilTheOldOneHasEnded) {
  QProcess old;
  // A short-lived process stands in for the old program that the restarted one must wait for.
  old.start("sleep", {"0.4"});
  ASSERT_TRUE(old.waitForStarted());
  qputenv(kPredecessorEnv, QByteArray::number(old.processId()));
  // Reaped by QProcess in the background, as the shell would reap the old program.
  EXPECT_TRUE(waitForUpdatedPredecessor(10000));
  EXPECT_FALSE(qEnvironmentVariableIsSet(kPredecessorEnv));
  old.waitForFinished();

  QProcess stuck;
  stuck.start("sleep", {"30"});
  ASSERT_TRUE(stuck.waitForStarted());
  qputenv(kPredecessorEnv, QByteArray::number(stuck.processId()));
  // A process still running after 200 ms makes the wait give up and return false.
  EXPECT_FALSE(waitForUpdatedPredecessor(200));
  stuck.kill();
  stuck.waitForFinished();

  EXPECT_TRUE(waitForUpdatedPredecessor(200)) << "not started by the updater";
  // With the stuck process killed the wait succeeds, and a value that is not a number is also no
  // reason to wait.
  qputenv(kPredecessorEnv, "junk");
  EXPECT_TRUE(waitForUpdatedPredecessor(200));
}

}  // namespace

// Reaches the update waiting in memory, as memory gone bad would.
struct UpdaterProbe {
  // Points into the waiting update, or is null when none waits; the pointer is valid only while
  // that update stays pending.
  static QByteArray* waitingPackage(Updater& u) {
    return u.pending_ ? &u.pending_->package : nullptr;
  }
};

namespace {

// Installing through an installer that takes over, as on Windows: the package is written
// out and the installer named by the platform is started with its arguments.
class TakeOverInstaller final : public UpdateInstaller {
 public:
  // Keeps a reference to the caller's list, which must outlive the installer.
  TakeOverInstaller(QString path, std::vector<QString>& installs)
      : path_(std::move(path)), installs_(installs) {}
  QString target() const override { return "linux-x86_64"; }
  // Each call records its version first, so a missing entry proves install was never reached; a
  // short write fails with no launch.
  InstallOutcome install(const QByteArray& package, const QString& version) override {
    installs_.push_back(version);
    QFile f(path_);
    if (!f.open(QIODevice::WriteOnly) || f.write(package) != package.size())
      return {"写不进去", {}};
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // "two words" checks that arguments reach the installer whole, not split at the space.
    return {{}, Launch{path_, {"/S", "--autostart", "two words"}}};
  }
  // The restart path points nowhere, so a report can only come from the installer's own launch.
  Launch restartLaunch() const override { return {"/nonexistent/kivomi", {}}; }

 private:
  QString path_;
  std::vector<QString>& installs_;
};

// An installer that reports the arguments it was started with and whom to wait for.
QByteArray reportingInstaller() {
  // Writes the arguments each followed by "|", then the predecessor variable, for example
  // "/S|--autostart|two words|12345".
  return "#!/bin/sh\nprintf '%s|' \"$@\" > \"$KV_TEST_VERSION_OUT\"\n"
         "printf '%s\\n' \"$KIVOMI_UPDATE_PREDECESSOR\" >> \"$KV_TEST_VERSION_OUT\"\nexit 0\n";
}

TEST_F(UpdaterLoopTest, AnInstallerThatTakesOverIsStartedWithItsArgumentsAndThisProcessEnds) {
  // The package becomes the reporting script, so it is signed and served again.
  package_ = reportingInstaller();
  serve("1.1.0", signer_.sign(package_));
  server_.files[kPackagePath] = Served{200, package_};
  std::vector<QString> installs;
  makeUpdater(manual_, std::make_unique<TakeOverInstaller>(dir_.filePath("setup"), installs));
  updater_->startBackgroundLoop();
  runPassAt(kFirstPassMs, 0);
  ASSERT_TRUE(updater_->hasPending());
  const CallResult r = answer("update_apply");
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  // The script got all three arguments intact and was told to wait for this process.
  ASSERT_TRUE(waitReported("/S|--autostart|two words|" + pid())) << reported().toStdString();
  EXPECT_EQ(installs, std::vector<QString>{"1.1.0"});
  EXPECT_EQ(hooks_, (std::vector<QString>{"release-guard", "quit"}));
  QTest::qWait(50);
  EXPECT_EQ(eventNames(), QStringList{"update-ready"})
      << "no \"installed\": the installer replaces and restarts the program";
  // The installer that took over ran; the program itself was never replaced.
  EXPECT_EQ(readFile(program_), programFor("1.0.9"));
}

// The package waiting in memory was verified when it arrived; it is verified again right
// before it is installed, by update_apply and by quitting from the tray.
TEST_F(UpdaterLoopTest, AWaitingPackageIsVerifiedAgainBeforeItIsInstalled) {
  // The same corruption is tried through apply and through quitting, each after a fresh pass.
  for (const bool viaApply : {true, false}) {
    SCOPED_TRACE(viaApply ? "update_apply" : "quit");
    SetUp();
    events_.clear();
    hooks_.clear();
    std::vector<QString> installs;
    makeUpdater(manual_, std::make_unique<TakeOverInstaller>(dir_.filePath("setup"), installs));
    updater_->startBackgroundLoop();
    runPassAt(kFirstPassMs, 0);
    ASSERT_EQ(eventNames(), QStringList{"update-ready"});
    QByteArray* waiting = UpdaterProbe::waitingPackage(*updater_);
    ASSERT_TRUE(waiting);
    (*waiting)[20] = char((*waiting)[20] ^ 1);
    if (viaApply) {
      const CallResult r = answer("update_apply");
      EXPECT_FALSE(r.ok);
      EXPECT_FALSE(r.error.isEmpty());
    } else {
      EXPECT_FALSE(updater_->installPendingOnQuit());
    }
    // A package that fails the second check is dropped, never written out, and nothing is started
    // or ended.
    EXPECT_TRUE(installs.empty()) << "never handed to the installer";
    EXPECT_TRUE(hooks_.empty()) << "nothing started, nothing ended";
    EXPECT_FALSE(updater_->hasPending());
    EXPECT_EQ(folder(), QStringList{"kivomi-desktop-pet"});
    EXPECT_EQ(readFile(program_), programFor("1.0.9"));
  }
}

}  // namespace
}  // namespace kv
