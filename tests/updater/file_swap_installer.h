#pragma once
// The updater tests' installer: the program is one executable file, replaced by writing the
// new one beside it and renaming it over the old, so the path always holds one whole program.
// It lets the tests follow the updater's whole path (download, verify, install, restart into
// the new program) without a package manager.

#include "native/updater/update_installer.h"

namespace kv::test {

class FileSwapInstaller final : public UpdateInstaller {
 public:
  FileSwapInstaller(QString target, QString programPath, QStringList args);
  QString target() const override { return target_; }
  InstallOutcome install(const QByteArray& package, const QString& version) override;
  Launch restartLaunch() const override { return {programPath_, args_}; }

 private:
  QString target_;
  QString programPath_;
  QStringList args_;
};

// A stand-in program that, started, writes its version and whom it was told to wait for into
// $KV_TEST_VERSION_OUT; `paddingLines` make a package large enough to arrive in pieces.
QByteArray standInProgram(const char* version, int paddingLines = 0);
// Writes `content` to `path` as an executable of its owner; false when it could not.
bool writeExecutable(const QString& path, const QByteArray& content);

}  // namespace kv::test
