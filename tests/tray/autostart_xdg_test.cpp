// Start at login on Linux: the desktop entry in the user's autostart folder is the one truth.

#include "native/tray/x11/autostart_xdg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "buildconfig.h"

using namespace kv;

namespace {

// A file that cannot be opened reads as a fixed marker rather than as empty bytes, so a failed
// open is never taken for an entry that is merely empty.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
// ASSERT_TRUE inside a void helper returns only from this helper on a failed open, not from the
// calling test; Truncate drops any earlier content so the file holds exactly text.
void writeAll(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

class XdgEntry : public ::testing::Test {
 protected:
  // Declared first on purpose: members are built in declaration order, and both file and autostart
  // below are made from dir's path.
  QTemporaryDir dir;
  // The entry lies two folders below the temporary folder, and neither folder exists yet, so the
  // first write has to create them.
  QString file = dir.filePath("config/autostart/pet.desktop");
  // The program path holds a space, so the written Exec line has to quote it, while the TryExec
  // line keeps it bare.
  XdgAutostart autostart{file, "/opt/kivomi/desktop pet"};
};

}  // namespace

// Each wanted value is the Exec value as stored in the file: the path in double quotes, with ", \,
// $ and ` backslash-escaped inside them, and every such backslash doubled again by the file's own
// string escaping. For example, /a"b becomes "/a\"b" and then "/a\\"b". A percent sign is doubled,
// and a real newline becomes the two characters backslash and n.
TEST(XdgAutostartFormat, ExecIsOneQuotedArgument) {
  struct Case {
    const char* program;
    const char* want;
  } cases[] = {
      {"/usr/bin/pet", R"("/usr/bin/pet")"},
      {"/opt/my pets/宠物", R"("/opt/my pets/宠物")"},
      {R"(/a"b)", R"("/a\\"b")"},   // \" inside the quotes, its backslash escaped for the file
      {R"(/a\b)", R"("/a\\\\b")"},  // \\ inside the quotes, each escaped again
      {"/a$b`c", R"("/a\\$b\\`c")"},
      {"/100%", R"("/100%%")"},
      {"/a\nb", R"("/a\nb")"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XdgAutostart::execValue(QString::fromUtf8(c.program)), QString::fromUtf8(c.want))
        << c.program;
}

TEST(XdgAutostartFormat, UserSwitchesInTheEntryTurnItOff) {
  // ours is the exact text the program writes. Every case below is that entry with one change a
  // desktop's settings could make, or a file the program did not write.
  const QByteArray ours = XdgAutostart::entryFor("/usr/bin/pet");
  struct Case {
    QByteArray text;
    bool on;
  } cases[] = {
      {ours, true},
      {ours + "Hidden=true\n", false},
      {ours + "Hidden = true\n", false},
      {ours + "Hidden=false\n", true},
      {QByteArray(ours).replace("X-GNOME-Autostart-enabled=true",
                                "X-GNOME-Autostart-enabled=false"),
       false},
      {"# comment\n[Desktop Entry]\nExec=pet\n[Desktop Action x]\nHidden=true\n", true},
      {"[Other]\nExec=pet\n", false},  // no desktop entry: nothing starts
      {"", false},
      {QByteArray("\0\xff\xfe garbage", 12), false},
  };
  // Rules shown by the cases: Hidden=true turns the entry off, with or without spaces around the
  // equals sign. A Hidden line inside another group such as a desktop action is ignored. A file
  // with no [Desktop Entry] group, an empty file, or bytes that are not text all count as off. The
  // garbage case passes an explicit length, so its leading NUL does not end the array.
  for (const Case& c : cases)
    EXPECT_EQ(XdgAutostart::entryEnabled(c.text), c.on) << c.text.constData();
}

TEST_F(XdgEntry, WritesReadsAndRemovesTheEntry) {
  // With no file at all, read reports off and no error: a missing entry is the normal off state.
  EXPECT_FALSE(autostart.read().enabled);
  EXPECT_TRUE(autostart.read().error.isEmpty());
  // write returns an empty string on success and error text otherwise.
  ASSERT_EQ(autostart.write(true), "");  // the folder is made as needed
  const QByteArray text = readAll(file);
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
  EXPECT_TRUE(text.contains("\nType=Application\n"));
  EXPECT_TRUE(text.contains("\nExec=\"/opt/kivomi/desktop pet\"\n"));  // no arguments
  // Skipped by the session once the program is gone.
  EXPECT_TRUE(text.contains("\nTryExec=/opt/kivomi/desktop pet\n"));
  EXPECT_TRUE(text.contains(QString("\nName=%1\n").arg(build::kProductName).toUtf8()));
  // QDir::Hidden is included so that a dot-named leftover would also show in the listing.
  EXPECT_EQ(QDir(dir.filePath("config/autostart")).entryList(QDir::Files | QDir::Hidden),
            QStringList{"pet.desktop"});  // nothing left from writing it beside
  EXPECT_EQ(autostart.read().enabled, true);

  // The user switches it off in the desktop's settings: off, until we register it again.
  writeAll(file, text + "Hidden=true\n");
  EXPECT_FALSE(autostart.read().enabled);
  // write(true) writes the whole entry again, so the user's Hidden line is gone and read reports
  // on.
  ASSERT_EQ(autostart.write(true), "");
  EXPECT_TRUE(autostart.read().enabled);

  ASSERT_EQ(autostart.write(false), "");
  EXPECT_FALSE(QFile::exists(file));
  // Removing an entry that is already absent still reports success.
  EXPECT_EQ(autostart.write(false), "");  // already off
}

TEST_F(XdgEntry, AFolderOrAPipeInTheEntrysPlaceIsAnErrorNotAHang) {
  // mkpath on the entry's own path puts a directory where the file should be.
  ASSERT_TRUE(QDir().mkpath(file));
  AutostartState s = autostart.read();
  EXPECT_FALSE(s.enabled);
  EXPECT_FALSE(s.error.isEmpty());
  EXPECT_FALSE(autostart.write(true).isEmpty());
  EXPECT_EQ(autostart.write(false), "");  // off already; the user's folder stays
  EXPECT_TRUE(QFileInfo(file).isDir());

  ASSERT_TRUE(QDir(file).removeRecursively());
  // The folder has to be removed first, because mkfifo fails on a path that already exists.
  ASSERT_EQ(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
  s = autostart.read();  // opening a pipe for reading would wait for a writer
  EXPECT_FALSE(s.enabled);
  EXPECT_FALSE(s.error.isEmpty());
}

TEST_F(XdgEntry, AnUnreadableEntryIsAnErrorAndIsReplacedByARegistration) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
  writeAll(file, XdgAutostart::entryFor("/usr/bin/pet"));
  // Mode 0 leaves the owner neither read nor write permission, while the folder stays writable. So
  // the successful write below cannot have opened this file for writing.
  ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0), 0);
  EXPECT_FALSE(autostart.read().error.isEmpty());
  ASSERT_EQ(autostart.write(true), "");
  const AutostartState s = autostart.read();
  EXPECT_TRUE(s.error.isEmpty()) << s.error.toStdString();
  EXPECT_TRUE(s.enabled);
}

TEST(XdgAutostartSystem, RegistersThisProgramInTheUsersConfigFolder) {
  QTemporaryDir config;
  // XDG_CONFIG_HOME is saved and put back at the end, because main sets it for the whole run and
  // later tests read it.
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  // The variable is set before systemAutostart is made. The entry is then named after
  // build::kAppId, and its Exec line is the quoted path of the running test binary.
  auto autostart = systemAutostart();
  ASSERT_EQ(autostart->write(true), "");
  const QString entry = config.filePath(QStringLiteral("autostart/%1.desktop").arg(build::kAppId));
  EXPECT_TRUE(readAll(entry).contains(
      ("\nExec=" + XdgAutostart::execValue(QCoreApplication::applicationFilePath()) + "\n")
          .toUtf8()));
  EXPECT_TRUE(autostart->read().enabled);
  ASSERT_EQ(autostart->write(false), "");
  EXPECT_FALSE(QFile::exists(entry));
  qputenv("XDG_CONFIG_HOME", saved);
}
