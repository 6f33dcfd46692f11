// Linux: the Debian package's updates (deb_installer.h).

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <cerrno>

#include "native/updater/x11/deb_installer.h"

namespace kv {

namespace {

// Debian's names for the machine.
QString debArchitecture() {
  // Debian names x86_64 "amd64"; any other name passes through unchanged.
  const QString arch = QSysInfo::buildCpuArchitecture();
  if (arch == u"x86_64") return QStringLiteral("amd64");
  return arch;
}

QString manifestMachine() {
  const QString arch = QSysInfo::buildCpuArchitecture();
  // Manifest keys use "aarch64" where Qt says "arm64": the target becomes "linux-aarch64-deb", or
  // "linux-x86_64-deb" on x86_64.
  return arch == u"arm64" ? QStringLiteral("aarch64") : arch;
}

}  // namespace

DebPackageInstaller::DebPackageInstaller(Options options) : o_(std::move(options)) {}

DebPackageInstaller::~DebPackageInstaller() = default;

QString DebPackageInstaller::target() const {
  return QStringLiteral("linux-%1-deb").arg(manifestMachine());
}

InstallOutcome DebPackageInstaller::install(const QByteArray& package, const QString& version) {
  // The version is a checked release version: digits and dots only.
  const QString name =
      QStringLiteral("kivomi-desktop-pet_%1_%2.deb").arg(version, debArchitecture());
  // With no usable folder, the install fails before anything is written.
  if (o_.downloadDir.isEmpty() || !QDir().mkpath(o_.downloadDir))
    return {QStringLiteral("找不到保存新版本的文件夹"), std::nullopt, {}};
  const QString path = QDir(o_.downloadDir).filePath(name);
  // QSaveFile writes elsewhere and renames on commit, so a half-written package never lies under
  // the final name.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size() || !file.commit()) {
    return {QStringLiteral("无法保存新版本：%1").arg(file.errorString()), std::nullopt, {}};
  }
  // The owner may read and write it, and everyone else may read it.
  QFile::setPermissions(path,
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  // When there is no opener or it fails, the package stays saved and the error names its path.
  if (!o_.open || !o_.open(path)) {
    return {QStringLiteral("新版本已保存到 %1，但打不开软件安装器，请用它手动安装").arg(path),
            std::nullopt,
            {}};
  }
  // Success is a hand-over only, with no installer to start, so the updater goes on running.
  return {{},
          std::nullopt,
          QStringLiteral("新版本的安装包已保存到 %1，请在打开的软件安装器里完成安装").arg(path)};
}

void DebPackageInstaller::watchReplacement(Loop& loop, std::function<void()> replaced) {
  // With no running file, nothing is watched and a replacement is never followed.
  if (o_.runningFile.isEmpty()) return;
  watch_ =
      std::make_unique<ReplacementWatch>(loop, o_.programPath, o_.runningFile, std::move(replaced));
}

ReplacementWatch::ReplacementWatch(Loop& loop, const QString& path, const QString& running,
                                   std::function<void()> replaced)
    : loop_(loop), path_(path), running_(seen(running)), replaced_(std::move(replaced)) {
  // The folder, not the file: the new file arrives by a rename into it.
  watcher_.addPath(QFileInfo(path).absolutePath());
  // Every change in the folder triggers a look at the program's path.
  QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { look(); });
}

// Cancelling the settle timer keeps a late settle from running on a destroyed watch.
ReplacementWatch::~ReplacementWatch() { loop_.cancel(settleTimer_); }

std::optional<ReplacementWatch::Seen> ReplacementWatch::seen(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  // The modification time is kept in nanoseconds, so two writes within one second still differ.
  return Seen{st.st_dev, st.st_ino, qint64(st.st_size),
              qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void ReplacementWatch::look() {
  // Fires at most once; if the running file could not be examined, it never fires.
  if (fired_ || !running_) return;
  // Only a different device or inode counts as a new file; a rewrite of the same file does not.
  const std::optional<Seen> now = seen(path_);
  // Gone (the package is being removed) or still ours: nothing to restart into.
  if (!now || (now->dev == running_->dev && now->ino == running_->ino)) return;
  // A change that has not moved the candidate leaves its timer running; any other change starts
  // the settle time again. Example: a rename at 0 s and a write at 1 s move the fire to 3 s.
  if (candidate_ == now && settleTimer_) return;
  candidate_ = now;
  loop_.cancel(settleTimer_);
  settleTimer_ = loop_.after(kSettleMs, [this] { settle(); });
}

void ReplacementWatch::settle() {
  settleTimer_ = 0;
  const std::optional<Seen> now = seen(path_);
  // If the file changed during the settle time, the look is made again, which restarts the timer.
  if (now != candidate_) return look();
  // A file that cannot be executed yet does not fire. Since the timer is cleared, the next change
  // in the folder schedules another settle.
  if (::access(QFile::encodeName(path_).constData(), X_OK) != 0) return;
  fired_ = true;
  replaced_();
}

std::unique_ptr<UpdateInstaller> makeUpdateInstaller() {
  const QString program = QCoreApplication::applicationFilePath();
  DebPackageInstaller::Options o;
  o.programPath = program;
  o.args = QCoreApplication::arguments().mid(1);
  // Only the package's program is replaced from outside; a program built by hand is not
  // restarted when it is built again.
  if (program.startsWith(u"/usr/") && !program.startsWith(u"/usr/local/"))
    o.runningFile = QStringLiteral("/proc/self/exe");
  o.downloadDir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // Without a download folder, the home folder is used.
  if (o.downloadDir.isEmpty()) o.downloadDir = QDir::homePath();
  o.open = [](const QString& file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
  return std::make_unique<DebPackageInstaller>(std::move(o));
}

namespace platform {

bool processRunning(qint64 pid) {
  if (pid <= 0) return false;
  // Signal 0 only probes the id: EPERM means the process exists but belongs to someone else.
  if (::kill(pid_t(pid), 0) != 0 && errno != EPERM) return false;
  // A process that has ended but is not yet reaped still answers kill().
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  // An unreadable stat file counts as running.
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  // The state letter follows ") " after the command name; the last ')' is used because the name
  // itself may contain one. Example: "123 (pet) Z …" yields false.
  return close < 0 || line.mid(close + 2, 1) != "Z";
}

}  // namespace platform

}  // namespace kv
