// Linux: the program is one AppImage file in a folder of the user's, replaced whole by an
// atomic rename.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>

#include "native/updater/update_installer.h"

namespace kv {

namespace {

bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

QString machineName() {
  const QString arch = QSysInfo::buildCpuArchitecture();
  return arch == u"arm64" ? QStringLiteral("aarch64") : arch;
}

}  // namespace

FileSwapInstaller::FileSwapInstaller(QString target, QString programPath, QStringList args)
    : target_(std::move(target)), programPath_(std::move(programPath)), args_(std::move(args)) {}

InstallOutcome FileSwapInstaller::install(const QByteArray& package, const QString& version) {
  Q_UNUSED(version);
  // A link (say from ~/.local/bin) keeps pointing at the file it names; that file is replaced.
  const QFileInfo info(programPath_);
  const QString target = info.exists() ? info.canonicalFilePath() : QString();
  if (target.isEmpty()) return {QStringLiteral("找不到要替换的程序文件"), std::nullopt};
  const QString dir = QFileInfo(target).absolutePath();
  if (::access(QFile::encodeName(dir).constData(), W_OK) != 0) {
    return {QStringLiteral("程序所在的文件夹不能写入，请用安装它的方式更新"), std::nullopt};
  }

  QByteArray tmp = QFile::encodeName(dir + QStringLiteral("/.") + QFileInfo(target).fileName() +
                                     QStringLiteral(".new-XXXXXX"));
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0)
    return {QStringLiteral("无法写入新版本：%1").arg(qt_error_string(errno)), std::nullopt};
  // Written, made executable and on disk before the rename, so a crash or a full disk leaves
  // the old program in place.
  const bool ok = writeAll(fd, package) && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!ok || ::rename(tmp.constData(), QFile::encodeName(target).constData()) != 0) {
    const QString why = qt_error_string(ok ? errno : err);
    ::unlink(tmp.constData());
    return {QStringLiteral("无法写入新版本：%1").arg(why), std::nullopt};
  }
  const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    ::fsync(dirFd);  // the rename itself survives a power cut
    ::close(dirFd);
  }
  return {};
}

std::unique_ptr<UpdateInstaller> makeUpdateInstaller() {
  // The AppImage runtime names the image file; the executable it runs lives in a mount.
  QString program = qEnvironmentVariable("APPIMAGE");
  if (program.isEmpty()) program = QCoreApplication::applicationFilePath();
  return std::make_unique<FileSwapInstaller>(QStringLiteral("linux-") + machineName(), program,
                                             QCoreApplication::arguments().mid(1));
}

namespace platform {

bool processRunning(qint64 pid) {
  if (pid <= 0) return false;
  if (::kill(pid_t(pid), 0) != 0 && errno != EPERM) return false;
  // A process that has ended but is not yet reaped still answers kill().
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close < 0 || line.mid(close + 2, 1) != "Z";
}

}  // namespace platform

}  // namespace kv
