#pragma once
// The self-updater: the update commands, the background loop that looks for new versions
// and may download them ahead, the events that tell the windows, and the update waiting in
// memory until it is applied or the user quits from the tray.

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "common/bridge_port.h"
#include "common/loop.h"
#include "common/records.h"
#include "native/updater/update_installer.h"
#include "native/updater/update_manifest.h"

namespace kv {

class Bridge;

struct UpdaterOptions {
  QUrl manifestUrl;
  QString publicKey;       // minisign public key, see parseMinisignKey
  QString currentVersion;  // the running program's
  // Only tests that serve updates from a loopback server turn this on; the product fetches
  // manifests and packages over HTTPS only.
  bool allowPlainHttp = false;
  qint64 manifestMaxBytes = 256 * 1024;
  qint64 packageMaxBytes = 256LL * 1024 * 1024;
  qint64 manifestTimeoutMs = 30'000;
  qint64 packageTimeoutMs = 20 * 60'000;

  // The build settings: the official site's manifest, the embedded key, this version.
  static UpdaterOptions fromBuild();
};

struct UpdaterHooks {
  // Lets go of the single-instance guard; called before a new program or installer starts.
  std::function<void()> releaseGuard;
  // Ends this process once the event loop is free. Default: QCoreApplication::quit.
  std::function<void()> quit;
};

inline constexpr qint64 kFirstPassMs = 60'000;
inline constexpr qint64 kPassPauseMs = 21'600'000;

class Updater final : public QObject {
 public:
  Updater(Loop& loop, BridgePort& events, std::unique_ptr<UpdateInstaller> installer,
          UpdaterOptions options, UpdaterHooks hooks, QObject* parent = nullptr);
  ~Updater() override;

  // update_check, update_install, update_auto_set, update_apply.
  void registerCommands(Bridge& bridge);
  // First pass kFirstPassMs from now, then kPassPauseMs after the end of each pass. Also
  // restarts the program when the package manager replaces it.
  void startBackgroundLoop();

  bool autoUpdate() const { return autoUpdate_; }
  void setAutoUpdate(bool on) { autoUpdate_ = on; }
  bool hasPending() const { return pending_.has_value(); }
  QString pendingVersion() const { return pending_ ? pending_->offer.version : QString(); }

  // For the tray's quit: takes the waiting update and installs it. On Windows its installer
  // has then been started (after the guard was let go) and replaces and restarts the program
  // once this process ends. True when it installed; false when nothing waited, installing
  // failed or needs the user (Linux: the system's installer). The caller ends the process
  // either way.
  bool installPendingOnQuit();

 private:
  friend struct UpdaterProbe;  // tests spoil the waiting package to see it checked again

  struct Pending {
    UpdateOffer offer;
    QByteArray package;
  };
  using CheckDone = std::function<void(const ManifestReading&)>;
  using DownloadDone = std::function<void(const QString& error, const QByteArray& package)>;

  void check(CheckDone done);
  void download(const UpdateOffer& offer, DownloadDone done);
  QString verify(const QByteArray& package, const QString& signature) const;
  UpdateInfo infoOf(const UpdateOffer& offer) const;

  // Verifies again and installs. Empty on success; with `launch` set to the installer that
  // must be started when the platform needs one, or `handedOver` to the text for the user
  // when the system's installer took the package.
  QString installVerified(const Pending& p, std::optional<Launch>& launch, QString& handedOver);
  // Lets go of the guard and starts the program (or installer) with the predecessor's id.
  QString startSuccessor(const Launch& launch);
  // Installs, then restarts or hands over to the installer and ends the process; or, when the
  // system's installer took the package, sets `handedOver` and goes on.
  QString installAndRestart(const Pending& p, QString& handedOver);
  QString restart();

  void pass();
  void scheduleNextPass(qint64 ms);

  Loop& loop_;
  BridgePort& events_;
  std::unique_ptr<UpdateInstaller> installer_;
  UpdaterOptions options_;
  UpdaterHooks hooks_;
  QNetworkAccessManager nam_;
  // All of it lives on the GUI thread: the loop is a timer there, the network asynchronous.
  bool autoUpdate_ = true;
  std::optional<Pending> pending_;
  bool installing_ = false;
  TimerId passTimer_ = 0;
};

}  // namespace kv
