/*
 * Checks how the installation identifier is read, accepted, replaced and saved in a data folder.
 * installationIdIn reads the installation-id file and keeps its trimmed content when it passes the
 * format rule. Otherwise it makes a fresh dp- identifier, writes it and answers it. An identifier
 * is answered only when it is on disk. The fixture points at two folder levels inside a temporary
 * directory that do not exist yet.
 */
#include "native/services/installation_id.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kv;

namespace {
// Shape of a freshly made identifier: dp- followed by 32 lowercase hex digits.
const QRegularExpression kFresh(QStringLiteral("^dp-[0-9a-f]{32}$"));

QByteArray readAll(const QString& path) {
  QFile f(path);
  // Returns a marker text instead of empty bytes, so an unreadable file never matches an expected
  // identifier.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // An ASSERT inside a void helper ends only this helper, not the calling test.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

class InstallationId : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString dir = tmp.filePath("roaming/example.app");
  QString file = dir + "/installation-id";
};
}  // namespace

TEST_F(InstallationId, CreatedOnceInMissingFoldersThenStable) {
  const IdResult first = installationIdIn(dir);
  ASSERT_TRUE(first.ok) << first.error.toStdString();
  EXPECT_TRUE(kFresh.match(first.value).hasMatch()) << first.value.toStdString();
  EXPECT_EQ(readAll(file), first.value.toLatin1());  // the identifier alone, no line end
  const IdResult second = installationIdIn(dir);
  EXPECT_EQ(second.value, first.value);

  // Random, not derived from anything stable.
  EXPECT_NE(newInstallationId(), newInstallationId());
}

TEST_F(InstallationId, AcceptsTrimsOrReplacesWhatTheFileHolds) {
  const QByteArray good = "Abc-0123456789-xyz";
  struct Case {
    const char* what;
    QByteArray content;
    QString expected;  // empty: replaced by a fresh identifier
  } cases[] = {
      {"as written", good, QString::fromLatin1(good)},
      {"line end", good + "\n", QString::fromLatin1(good)},
      {"spaces and tabs", "  \t" + good + " \r\n", QString::fromLatin1(good)},
      {"unicode space", "\xe3\x80\x80" + good + "\xe2\x80\x83", QString::fromLatin1(good)},
      {"16 characters", QByteArray(16, 'a'), QString(16, 'a')},
      {"128 characters", QByteArray(128, 'b'), QString(128, 'b')},
      {"15 characters", QByteArray(15, 'a'), {}},
      {"129 characters", QByteArray(129, 'a'), {}},
      {"underscore", "abcdefgh_ijklmnop", {}},
      {"inner space", "abcdefgh ijklmnop", {}},
      {"non-ASCII letter", "abcdefghijklmnop\xc3\xa9", {}},
      {"empty", "", {}},
      {"not UTF-8", "abcdefghijklmnop\xff\xfe", {}},
      {"zero byte", QByteArray("abcdefghijklmnop\0", 17), {}},
      {"10 MB", QByteArray(10 * 1024 * 1024, 'a'), {}},
  };
  // The cases show the rule. Whitespace, including non-ASCII spaces, is trimmed. What remains must
  // be 16 to 128 ASCII letters, digits or hyphens. Invalid UTF-8, a zero byte or a 10 MB file is
  // replaced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // writeAll needs the folder to exist before it can write the file.
    ASSERT_TRUE(QDir().mkpath(dir));
    writeAll(file, c.content);
    const IdResult r = installationIdIn(dir);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    if (!c.expected.isEmpty()) {
      EXPECT_EQ(r.value, c.expected);
      EXPECT_EQ(readAll(file), c.content);  // an accepted file is not rewritten
    } else {
      EXPECT_TRUE(kFresh.match(r.value).hasMatch()) << r.value.toStdString();
      EXPECT_EQ(readAll(file), r.value.toLatin1());
      // The replacement is saved, so the next read accepts it and answers the same value.
      EXPECT_EQ(installationIdIn(dir).value, r.value);
    }
  }
}

TEST_F(InstallationId, NeverAnswersAnIdentifierItCouldNotSave) {
  // A directory where the file belongs: reading and saving both fail; it is left alone.
  ASSERT_TRUE(QDir().mkpath(file + "/keep"));
  IdResult r = installationIdIn(dir);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.value.isEmpty());
  // The blocking directory and its content survive the failed attempt.
  EXPECT_TRUE(QFileInfo(file + "/keep").isDir());

  // The data folder itself cannot be created because a file stands in its way.
  QTemporaryDir other;
  writeAll(other.filePath("blocked"), "x");
  // A folder below a plain file cannot be created, so the call fails with a reason and no value.
  r = installationIdIn(other.filePath("blocked/app"));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
  EXPECT_TRUE(r.value.isEmpty());
}
