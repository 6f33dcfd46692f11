#include "native/tray/x11/autostart_xdg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "buildconfig.h"

namespace kv {

XdgAutostart::XdgAutostart(QString file, QString program)
    : file_(std::move(file)), program_(std::move(program)) {}

QString XdgAutostart::execValue(const QString& program) {
  // Quoted as one argument, where ", `, $ and \ take a backslash and % is doubled; then the
  // string escapes of the file format on top.
  QString arg;
  for (const QChar c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
    arg += c;
    if (c == '%') arg += '%';
  }
  return stringValue(QStringLiteral("\"") + arg + QStringLiteral("\""));
}

QString XdgAutostart::stringValue(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c == '\\') {
      out += QStringLiteral("\\\\");
    } else if (c == '\n') {
      out += QStringLiteral("\\n");
    } else if (c == '\t') {
      out += QStringLiteral("\\t");
    } else if (c == '\r') {
      out += QStringLiteral("\\r");
    } else {
      out += c;
    }
  }
  return out;
}

QByteArray XdgAutostart::entryFor(const QString& program) {
  // TryExec: once the program is removed (the package uninstalled), the session skips the
  // entry instead of failing to start it at every login.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Version=1.0\n"
             "Name=%1\n"
             "TryExec=%2\n"
             "Exec=%3\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(QString::fromUtf8(build::kProductName), stringValue(program), execValue(program))
      .toUtf8();
}

bool XdgAutostart::entryEnabled(const QByteArray& text) {
  bool inEntry = false, sawEntry = false, hidden = false, gnomeOff = false;
  for (const QByteArray& raw : text.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (line.startsWith('[')) {
      inEntry = line == "[Desktop Entry]";
      sawEntry = sawEntry || inEntry;
      continue;
    }
    if (!inEntry) continue;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) continue;
    const QByteArray key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
    if (key == "Hidden") hidden = value == "true";
    if (key == "X-GNOME-Autostart-enabled") gnomeOff = value == "false";
  }
  return sawEntry && !hidden && !gnomeOff;
}

AutostartState XdgAutostart::read() {
  const QFileInfo info(file_);
  if (!info.exists()) return {};
  if (!info.isFile()) return {false, QStringLiteral("开机启动项不是文件：%1").arg(file_)};
  QFile f(file_);
  if (!f.open(QIODevice::ReadOnly))
    return {false, QStringLiteral("无法读取开机启动项：%1").arg(f.errorString())};
  // A desktop entry is a few hundred bytes; anything far larger is not ours to parse whole.
  return {entryEnabled(f.read(1 << 20)), {}};
}

QString XdgAutostart::write(bool enabled) {
  const QFileInfo info(file_);
  if (!enabled) {
    // A folder in the entry's place starts nothing: there is nothing of ours to remove.
    if (!info.exists() || info.isDir()) return {};
    QFile f(file_);
    return f.remove() ? QString() : QStringLiteral("无法删除开机启动项：%1").arg(f.errorString());
  }
  if (info.isDir()) return QStringLiteral("开机启动项的位置被一个文件夹占用：%1").arg(file_);
  if (!QDir().mkpath(info.absolutePath()))
    return QStringLiteral("无法创建开机启动文件夹：%1").arg(info.absolutePath());
  // Written beside and renamed into place, so a crash never leaves half an entry.
  QSaveFile f(file_);
  if (!f.open(QIODevice::WriteOnly))
    return QStringLiteral("无法写入开机启动项：%1").arg(f.errorString());
  f.write(entryFor(program_));
  if (!f.commit()) return QStringLiteral("无法写入开机启动项：%1").arg(f.errorString());
  // The new file takes over the permissions of the one it replaced, which may be unreadable.
  QFile::setPermissions(file_,
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  return {};
}

std::unique_ptr<Autostart> systemAutostart() {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart";
  // An AppImage runs from a new mount point each time; the image file itself stays put.
  const QString appImage = qEnvironmentVariable("APPIMAGE");
  const QString program = appImage.isEmpty() ? QCoreApplication::applicationFilePath() : appImage;
  return std::make_unique<XdgAutostart>(
      folder + QLatin1Char('/') + QString::fromUtf8(build::kAppId) + ".desktop", program);
}

}  // namespace kv
