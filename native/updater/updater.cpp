/*
 * Serves the update commands and the background passes. A check fetches the manifest within size
 * and time caps and reads it; a download fetches the package the same way and verifies its
 * signature. An install verifies again, then the platform installer's outcome decides: restart
 * into the new program, start the installer and quit, or go on after a hand-over. installing_
 * refuses a second install and marks a process that is ending. pending_ holds a package downloaded
 * by a pass until update_apply or the tray's quit takes it.
 */
#include "native/updater/updater.h"

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <thread>

#include "buildconfig.h"
#include "native/host/bridge.h"
#include "native/updater/capped_fetch.h"
#include "native/updater/minisign.h"

namespace kv {

namespace {
const QString kUpToDate = QStringLiteral("已是最新版本");
const QString kBusy = QStringLiteral("正在安装更新");
}  // namespace

UpdaterOptions UpdaterOptions::fromBuild() {
  UpdaterOptions o;
  o.manifestUrl =
      QUrl(QString::fromUtf8(build::kSiteOrigin) + QStringLiteral("/desktop-pet/latest.json"));
  o.publicKey = QString::fromUtf8(build::kUpdatePublicKey);
  o.currentVersion = QString::fromUtf8(build::kAppVersion);
  return o;
}

Updater::Updater(Loop& loop, BridgePort& events, std::unique_ptr<UpdateInstaller> installer,
                 UpdaterOptions options, UpdaterHooks hooks, QObject* parent)
    : QObject(parent),
      loop_(loop),
      events_(events),
      installer_(std::move(installer)),
      options_(std::move(options)),
      hooks_(std::move(hooks)) {
  if (!hooks_.quit) {
    // Queued, so the quit runs only after the current handler has returned.
    hooks_.quit = [] {
      QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                Qt::QueuedConnection);
    };
  }
  // Answers come from our own caps and time-outs, not from a transfer timer of Qt's.
  nam_.setTransferTimeout(0);
}

Updater::~Updater() { loop_.cancel(passTimer_); }

void Updater::registerCommands(Bridge& bridge) {
  bridge.add(cmd::kUpdateCheck, {}, [this](const QJsonObject&, const Reply& reply) {
    check([this, reply](const ManifestReading& r) {
      if (!r.error.isEmpty()) return reply.fail(r.error);
      // No offer is answered as success with a null value.
      reply.ok(r.offer ? QJsonValue(toJson(infoOf(*r.offer))) : QJsonValue());
    });
  });
  bridge.add(cmd::kUpdateInstall, {}, [this](const QJsonObject&, const Reply& reply) {
    // Set before the check starts, so a second update_install during the check or download is
    // answered with kBusy.
    if (installing_) return reply.fail(kBusy);
    installing_ = true;
    check([this, reply](const ManifestReading& r) {
      if (!r.error.isEmpty() || !r.offer) {
        installing_ = false;
        // Up to date counts as success, answered with kUpToDate as its text.
        return r.error.isEmpty() ? reply.ok(kUpToDate) : reply.fail(r.error);
      }
      events_.emitEvent(event::kUpdateProgress, QStringLiteral("downloading"));
      download(*r.offer, [this, reply, offer = *r.offer](const QString& err,
                                                         const QByteArray& pkg) {
        QString handedOver;
        const QString failure = err.isEmpty() ? installAndRestart({offer, pkg}, handedOver) : err;
        // On success the program has been replaced and this process is ending: no
        // answer, and no second install. Handed to the system's installer, it goes on.
        if (failure.isEmpty() && handedOver.isEmpty()) return;
        installing_ = false;
        if (!failure.isEmpty()) return reply.fail(failure);
        reply.ok(handedOver);
      });
    });
  });
  bridge.add(cmd::kUpdateAutoSet, {{"enabled", Arg::Bool}},
             [this](const QJsonObject& args, const Reply& reply) {
               autoUpdate_ = args.value(u"enabled").toBool();
               reply.ok();
             });
  bridge.add(cmd::kUpdateApply, {}, [this](const QJsonObject&, const Reply& reply) {
    if (installing_) return reply.fail(kBusy);
    // The waiting package is taken out first, so it cannot be installed twice; when installing it
    // fails, it is not put back.
    std::optional<Pending> p = std::exchange(pending_, std::nullopt);
    QString handedOver;
    // Without a waiting package, update_apply only restarts the program on disk.
    const QString failure = p ? installAndRestart(*p, handedOver) : restart();
    if (!failure.isEmpty()) return reply.fail(failure);
    if (!handedOver.isEmpty()) return reply.ok(handedOver);
    // Marks this process as ending, so no later command, watch or quit starts another install.
    installing_ = true;  // this process is ending
    reply.ok();
  });
}

void Updater::startBackgroundLoop() {
  scheduleNextPass(kFirstPassMs);
  installer_->watchReplacement(loop_, [this] {
    // The package manager has put a new program in place: go on as that one.
    if (installing_) return;
    installing_ = true;
    // A failed restart clears the flag again so other commands can install.
    if (!restart().isEmpty()) installing_ = false;
  });
}

void Updater::scheduleNextPass(qint64 ms) {
  // Cancelling first keeps at most one pass timer.
  loop_.cancel(passTimer_);
  passTimer_ = loop_.after(ms, [this] { pass(); });
}

void Updater::pass() {
  // The timer has fired, so its id is cleared here.
  passTimer_ = 0;
  check([this](const ManifestReading& r) {
    // Failures here are silent: the next pass tries again.
    if (!r.error.isEmpty() || !r.offer) return scheduleNextPass(kPassPauseMs);
    const UpdateOffer offer = *r.offer;
    if (!autoUpdate_) {
      events_.emitEvent(event::kUpdateAvailable, toJson(infoOf(offer)));
      return scheduleNextPass(kPassPauseMs);
    }
    download(offer, [this, offer](const QString& err, const QByteArray& pkg) {
      if (err.isEmpty()) {
        // A newer download replaces any package already waiting.
        pending_ = Pending{offer, pkg};
        events_.emitEvent(event::kUpdateReady, toJson(infoOf(offer)));
      } else {
        // A failed download still announces the version, so it can be installed by command.
        events_.emitEvent(event::kUpdateAvailable, toJson(infoOf(offer)));
      }
      scheduleNextPass(kPassPauseMs);
    });
  });
}

void Updater::check(CheckDone done) {
  if (!isUpdateAddress(options_.manifestUrl, options_.allowPlainHttp)) {
    // Still answered later, like every other answer.
    loop_.after(0, [done] { done({QStringLiteral("更新清单的地址不对"), std::nullopt}); });
    return;
  }
  fetchCapped(nam_, loop_, options_.manifestUrl,
              {options_.manifestMaxBytes, options_.manifestTimeoutMs, "application/json"},
              [this, done](const FetchResult& f) {
                if (!f.error.isEmpty()) return done({f.error, std::nullopt});
                done(readManifest(f.body, options_.currentVersion, installer_->target(),
                                  options_.allowPlainHttp));
              });
}

void Updater::download(const UpdateOffer& offer, DownloadDone done) {
  fetchCapped(nam_, loop_, offer.url,
              {options_.packageMaxBytes, options_.packageTimeoutMs, "application/octet-stream"},
              [this, done, signature = offer.signature](const FetchResult& f) {
                if (!f.error.isEmpty()) return done(f.error, {});
                // Only a package whose signature checks out is handed on.
                const QString bad = verify(f.body, signature);
                if (!bad.isEmpty()) return done(bad, {});
                done({}, f.body);
              });
}

QString Updater::verify(const QByteArray& package, const QString& signature) const {
  // The key is parsed on every verification; a bad built-in key makes every verification fail.
  const std::optional<MinisignKey> key = parseMinisignKey(options_.publicKey);
  if (!key) return QStringLiteral("内置的更新公钥无效");
  return verifyMinisign(package, signature, *key);
}

UpdateInfo Updater::infoOf(const UpdateOffer& offer) const {
  UpdateInfo info;
  info.version = offer.version;
  info.notes = offer.notes;
  info.current = options_.currentVersion;
  return info;
}

QString Updater::installVerified(const Pending& p, std::optional<Launch>& launch,
                                 QString& handedOver) {
  // Whichever way the package came, it is checked right before it is installed.
  const QString bad = verify(p.package, p.offer.signature);
  if (!bad.isEmpty()) return bad;
  InstallOutcome out = installer_->install(p.package, p.offer.version);
  if (!out.error.isEmpty()) return out.error;
  launch = std::move(out.takeOver);
  handedOver = out.handedOver;
  return {};
}

QString Updater::startSuccessor(const Launch& launch) {
  // The guard is let go before the start and stays let go even when the start fails.
  if (hooks_.releaseGuard) hooks_.releaseGuard();
  QProcess proc;
  proc.setProgram(launch.program);
  proc.setArguments(launch.args);
  // Only the child learns whom to wait for; see waitForUpdatedPredecessor.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kPredecessorEnv),
             QString::number(QCoreApplication::applicationPid()));
  proc.setProcessEnvironment(env);
  // Detached, so the child outlives this process.
  if (!proc.startDetached()) {
    return QStringLiteral("无法启动 %1：%2").arg(launch.program, proc.errorString());
  }
  return {};
}

QString Updater::installAndRestart(const Pending& p, QString& handedOver) {
  std::optional<Launch> installer;
  const QString bad = installVerified(p, installer, handedOver);
  // A hand-over returns an empty failure with handedOver set, and this process goes on.
  if (!bad.isEmpty() || !handedOver.isEmpty()) return bad;
  // No installer to start means the new program is already on disk: restart into it.
  if (!installer) {
    events_.emitEvent(event::kUpdateProgress, QStringLiteral("installed"));
    return restart();
  }
  const QString failed = startSuccessor(*installer);
  if (!failed.isEmpty()) return failed;
  // Only after the successor has started is the process ended.
  hooks_.quit();
  return {};
}

QString Updater::restart() {
  const QString failed = startSuccessor(installer_->restartLaunch());
  if (!failed.isEmpty()) return failed;
  hooks_.quit();
  return {};
}

bool Updater::installPendingOnQuit() {
  // When installing needs the user, quitting leaves the waiting package untouched, so no installer
  // window opens on the way out.
  if (installing_ || !installer_->unattended()) return false;
  std::optional<Pending> p = std::exchange(pending_, std::nullopt);
  if (!p) return false;
  std::optional<Launch> installer;
  QString handedOver;
  if (!installVerified(*p, installer, handedOver).isEmpty()) return false;
  // True when the program was replaced in place or its installer was started; the caller ends the
  // process.
  return !installer || startSuccessor(*installer).isEmpty();
}

bool waitForUpdatedPredecessor(int maxMs) {
  const QByteArray raw = qgetenv(kPredecessorEnv);
  // The variable is removed before it is parsed, so it is gone even when its value is bad.
  qunsetenv(kPredecessorEnv);
  bool ok = false;
  const qint64 pid = raw.toLongLong(&ok);
  // A missing, unparsable, non-positive or own id leaves nothing to wait for.
  if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid()) return true;
  // Runs before the event loop exists, so a short sleep is the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  // Polls every 50 ms; with maxMs 10000 that is about 200 polls before it gives up and returns
  // false.
  while (platform::processRunning(pid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace kv
