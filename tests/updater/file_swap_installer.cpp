/*
 * Replaces an executable in place so that its path holds either the old or the new program at
 * every moment, never a partial one. `install` resolves the program path through any link, checks
 * that its folder is writable, writes the package to a hidden temporary file in that same folder,
 * syncs it, renames it over the target and then syncs the folder. Each failure returns a message
 * and leaves the old file where it was. `standInProgram` and `writeExecutable` build the small
 * shell programs that play the old and new versions.
 */
#include "tests/updater/file_swap_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace kv::test {

namespace {

// Loops because `write` may take only part of the buffer; an interrupted call is retried, and a
// return of 0 counts as failure so the loop cannot spin forever.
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

}  // namespace

FileSwapInstaller::FileSwapInstaller(QString target, QString programPath, QStringList args)
    : target_(std::move(target)), programPath_(std::move(programPath)), args_(std::move(args)) {}

InstallOutcome FileSwapInstaller::install(const QByteArray& package, const QString& version) {
  Q_UNUSED(version);
  // A link (say from ~/.local/bin) keeps pointing at the file it names; that file is replaced.
  const QFileInfo info(programPath_);
  // `canonicalFilePath` follows links, so the rename replaces the real file and leaves the link in
  // place.
  const QString target = info.exists() ? info.canonicalFilePath() : QString();
  if (target.isEmpty()) return {QStringLiteral("找不到要替换的程序文件"), std::nullopt, {}};
  const QString dir = QFileInfo(target).absolutePath();
  // The rename needs write access to the folder itself, not just to the file.
  if (::access(QFile::encodeName(dir).constData(), W_OK) != 0) {
    return {QStringLiteral("程序所在的文件夹不能写入，请用安装它的方式更新"), std::nullopt, {}};
  }

  // The temporary file sits in the target's own folder, which keeps the rename on a single
  // filesystem.
  QByteArray tmp = QFile::encodeName(dir + QStringLiteral("/.") + QFileInfo(target).fileName() +
                                     QStringLiteral(".new-XXXXXX"));
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0)
    return {QStringLiteral("无法写入新版本：%1").arg(qt_error_string(errno)), std::nullopt, {}};
  // Written, made executable and on disk before the rename, so a crash or a full disk leaves
  // the old program in place.
  const bool ok = writeAll(fd, package) && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
  // `errno` is saved before `close`, which may overwrite it.
  const int err = errno;
  ::close(fd);
  if (!ok || ::rename(tmp.constData(), QFile::encodeName(target).constData()) != 0) {
    // When `ok` holds, the rename is what failed, so the current `errno` is the one to report.
    const QString why = qt_error_string(ok ? errno : err);
    ::unlink(tmp.constData());
    return {QStringLiteral("无法写入新版本：%1").arg(why), std::nullopt, {}};
  }
  // The folder is synced after the rename, and a folder that cannot be opened is skipped without
  // failing the install.
  const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    ::fsync(dirFd);  // the rename itself survives a power cut
    ::close(dirFd);
  }
  return {};
}

QByteArray standInProgram(const char* version, int paddingLines) {
  // Each padding line is "# ", 200 'x' characters and a newline, so 203 bytes; 100 lines add 20300
  // bytes.
  return QByteArray("#!/bin/sh\nprintf '%s %s\\n' ") + version +
         " \"$KIVOMI_UPDATE_PREDECESSOR\" > \"$KV_TEST_VERSION_OUT\"\nexit 0\n" +
         QByteArray("# ").append(QByteArray(200, 'x')).append('\n').repeated(paddingLines);
}

bool writeExecutable(const QString& path, const QByteArray& content) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() &&
         f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace kv::test
