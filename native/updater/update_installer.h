#pragma once
// What installing and restarting mean on each platform. The updater verifies the package
// before it gets here and starts the returned program itself, after letting go of the
// single-instance guard.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "common/loop.h"

namespace kv {

struct Launch {
  QString program;
  QStringList args;
};

struct InstallOutcome {
  QString error;  // non-empty: nothing was changed
  // Set when an installer must be started to finish the work; it replaces and restarts the
  // program, so this process ends once it runs. Empty: the new program is already in place.
  std::optional<Launch> takeOver;
  // Non-empty: the package went to the system's own installer, where the user finishes the
  // install; this process goes on (and restarts once the new program is in place). The text
  // tells the user so.
  QString handedOver;
};

class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  // This platform's key in the manifest's `platforms`.
  virtual QString target() const = 0;
  virtual InstallOutcome install(const QByteArray& package, const QString& version) = 0;
  // How to start the program anew: the one on disk, which is the new one after an install.
  virtual Launch restartLaunch() const = 0;
  // False when installing needs the user (the system's installer opens): quitting then leaves
  // a waiting update alone instead of opening windows on the way out.
  virtual bool unattended() const { return true; }
  // Calls `replaced` once, when the program's file has been replaced from outside (a package
  // upgrade) and the new one is complete. Where nothing but the updater replaces it, nothing
  // is watched.
  virtual void watchReplacement(Loop& loop, std::function<void()> replaced) {
    (void)loop;
    (void)replaced;
  }
};

// This platform's installer for the running program (native/updater/<platform>/).
std::unique_ptr<UpdateInstaller> makeUpdateInstaller();

// The environment variable that a restarted program finds its predecessor's process id in.
inline constexpr char kPredecessorEnv[] = "KIVOMI_UPDATE_PREDECESSOR";

// Called first thing at start: when this process was started by the updater, waits until the
// process that started it has ended (at most `maxMs`), so the single-instance check does not
// hand the launch over to a process that is quitting. The variable is removed either way, so
// it reaches no later child. True when there was nothing to wait for or the wait ended in time.
bool waitForUpdatedPredecessor(int maxMs = 10000);

namespace platform {
// True while the process with this id runs (not a zombie); false when it is gone.
bool processRunning(qint64 pid);
}  // namespace platform

}  // namespace kv
