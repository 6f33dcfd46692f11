#pragma once
// This installation's identifier: read from the file "installation-id" in the roaming
// application-data folder, or created there the first time.

#include <QString>

namespace kv {

struct IdResult {
  QString id;     // set on success
  QString error;  // the file-system text on failure
  bool ok() const { return error.isEmpty(); }
};

// Gets or creates the identifier in `dir` (created with its parents when missing). A new
// identifier is only answered once it has been saved.
IdResult installationIdIn(const QString& dir);
// The same in kv::paths::roamingDataDir().
IdResult installationId();

// 16 to 128 characters, each an ASCII letter, ASCII digit or "-".
bool isAcceptedInstallationId(const QString& id);
// "dp-" followed by 32 lower-case hexadecimal digits from a cryptographic source.
QString newInstallationId();

}  // namespace kv
