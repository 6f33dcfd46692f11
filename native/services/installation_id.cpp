#include "native/services/installation_id.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "common/paths.h"

namespace kv {

namespace {
const QString kFileName = QStringLiteral("installation-id");
// An accepted identifier is at most 128 characters; anything this large is damage, and is
// not worth reading into memory.
constexpr qint64 kMaxReadBytes = 64 * 1024;

// The file's identifier when it holds an acceptable one, else empty.
QString readAccepted(const QString& file) {
  QFile f(file);
  if (!QFileInfo(file).isFile() || f.size() > kMaxReadBytes) return {};
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.read(kMaxReadBytes + 1);
  QStringDecoder utf8(QStringDecoder::Utf8,
                      QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  const QString text = utf8.decode(bytes);
  if (utf8.hasError()) return {};
  const QString id = text.trimmed();
  return isAcceptedInstallationId(id) ? id : QString();
}
}  // namespace

bool isAcceptedInstallationId(const QString& id) {
  if (id.size() < 16 || id.size() > 128) return false;
  for (QChar c : id) {
    const char16_t u = c.unicode();
    const bool ok =
        (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
    if (!ok) return false;
  }
  return true;
}

QString newInstallationId() {
  static const bool ready = sodium_init() >= 0;
  Q_UNUSED(ready);
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  const QByteArray hex = QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex();
  return QStringLiteral("dp-") + QString::fromLatin1(hex);
}

IdResult installationIdIn(const QString& dir) {
  if (dir.isEmpty()) return {false, {}, QStringLiteral("找不到应用数据目录")};
  if (!QDir().mkpath(dir))
    return {false, {}, QStringLiteral("无法创建目录：%1").arg(QDir::toNativeSeparators(dir))};
  const QString file = QDir(dir).filePath(kFileName);
  if (QString id = readAccepted(file); !id.isEmpty()) return {true, id, {}};

  const QString id = newInstallationId();
  // Written beside the file and renamed over it, so a crash never leaves half an identifier.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return {false, {}, out.errorString()};
  const QByteArray bytes = id.toLatin1();
  if (out.write(bytes) != bytes.size()) {
    const QString err = out.errorString();
    out.cancelWriting();
    return {false, {}, err};
  }
  if (!out.commit()) {
    const QString err = out.errorString();
    return {false, {}, err.isEmpty() ? QStringLiteral("无法保存安装标识") : err};
  }
  return {true, id, {}};
}

IdResult installationId() { return installationIdIn(paths::roamingDataDir()); }

}  // namespace kv
