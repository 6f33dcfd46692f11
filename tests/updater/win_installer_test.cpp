// The Windows installer's own source file, built and run here without the rest of the
// program: the installer it writes and the command line it has the updater start (the
// updater starts exactly that launch, see updater_test.cpp).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "native/updater/update_installer.h"
#include "native/updater/win/process_w32.h"

// The same file also asks Win32 whether a process runs; nothing here asks.
namespace kv::w32 {
bool processRunning(unsigned long) { return false; }
}  // namespace kv::w32

namespace kv {
namespace {

// Installers are written to the temporary folder, which follows TMPDIR here.
class TempFolder {
 public:
  explicit TempFolder(const QString& path) : old_(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(path));
  }
  ~TempFolder() { qputenv("TMPDIR", old_); }

 private:
  QByteArray old_;
};

TEST(WindowsInstaller, WritesTheInstallerAndStartsItUnattendedWithTheProgramsArguments) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const TempFolder folder(tmp.path());
  const auto installer = makeUpdateInstaller();
  EXPECT_EQ(installer->target(), "windows-x86_64");

  const QByteArray package = QByteArray("MZ") + QByteArray(70000, '\x90');
  const InstallOutcome out = installer->install(package, "1.2.3");
  EXPECT_TRUE(out.error.isEmpty()) << out.error.toStdString();
  ASSERT_TRUE(out.takeOver);
  const QString path = QDir(tmp.path()).filePath("kivomi-desktop-pet-setup-1.2.3.exe");
  EXPECT_EQ(out.takeOver->program, QDir::toNativeSeparators(path));
  EXPECT_EQ(out.takeOver->args, QStringList({"/S", "--autostart", "two words"}));
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), package);
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"kivomi-desktop-pet-setup-1.2.3.exe"});

  // Without an update the program starts itself again, with the same arguments.
  const Launch again = installer->restartLaunch();
  EXPECT_EQ(again.program, QCoreApplication::applicationFilePath());
  EXPECT_EQ(again.args, QStringList({"--autostart", "two words"}));
}

TEST(WindowsInstaller, AnInstallerThatCannotBeWrittenIsAFailureWithNothingToStart) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const TempFolder folder(tmp.path());
  // A folder stands where the installer would go.
  ASSERT_TRUE(QDir(tmp.path()).mkdir("kivomi-desktop-pet-setup-1.2.3.exe"));
  const InstallOutcome out = makeUpdateInstaller()->install("MZ", "1.2.3");
  EXPECT_FALSE(out.error.isEmpty());
  EXPECT_FALSE(out.takeOver);
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The program as the user's autostart entry would start it.
  char autostart[] = "--autostart";
  char twoWords[] = "two words";
  char* args[] = {argv[0], autostart, twoWords, nullptr};
  int count = 3;
  QCoreApplication app(count, args);
  return RUN_ALL_TESTS();
}
