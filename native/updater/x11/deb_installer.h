#pragma once
// Linux: the program comes as a Debian package, so an update is a newer .deb for the package
// manager. The updater keeps the verified package in the user's download folder and opens it
// with the desktop's software installer, where the user confirms it; the running program
// restarts itself once the package manager has put the new program file in place.

#include <sys/types.h>

#include <QFileSystemWatcher>
#include <QObject>

#include "native/updater/update_installer.h"

namespace kv {

class ReplacementWatch;

class DebPackageInstaller final : public UpdateInstaller {
 public:
  struct Options {
    QString programPath;  // the program on disk, started again after a replacement
    QStringList args;
    // The file this process runs (/proc/self/exe): a replacement is a different file at
    // programPath. Empty: programPath is never watched (a program outside the package).
    QString runningFile;
    QString downloadDir;  // where the package is kept for the user
    // Opens the package with the desktop's software installer; false when nothing could.
    std::function<bool(const QString& file)> open;
  };
  explicit DebPackageInstaller(Options options);
  ~DebPackageInstaller() override;

  QString target() const override;
  InstallOutcome install(const QByteArray& package, const QString& version) override;
  Launch restartLaunch() const override { return {o_.programPath, o_.args}; }
  bool unattended() const override { return false; }
  void watchReplacement(Loop& loop, std::function<void()> replaced) override;

 private:
  Options o_;
  std::unique_ptr<ReplacementWatch> watch_;
};

// Fires once when `path` names a file other than `running` (compared by device and inode) and
// that file has stayed unchanged for kSettleMs: a package manager renames the new file over the
// old one, and may still be busy with the rest of the package for a moment.
class ReplacementWatch final : public QObject {
 public:
  static constexpr qint64 kSettleMs = 2000;
  ReplacementWatch(Loop& loop, const QString& path, const QString& running,
                   std::function<void()> replaced);
  ~ReplacementWatch() override;

 private:
  struct Seen {
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    bool operator==(const Seen&) const = default;
  };
  static std::optional<Seen> seen(const QString& path);
  void look();
  void settle();

  Loop& loop_;
  QString path_;
  std::optional<Seen> running_;
  std::function<void()> replaced_;
  QFileSystemWatcher watcher_;
  std::optional<Seen> candidate_;
  TimerId settleTimer_ = 0;
  bool fired_ = false;
};

}  // namespace kv
