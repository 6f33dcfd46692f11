#pragma once
// This installation's identifier: read from the file "installation-id" in the roaming
// application-data folder, or created there the first time.

#include <QString>

#include "common/bridge_port.h"

namespace kv {

// The identifier when ok, otherwise the file-system text.
using IdResult = Outcome<QString>;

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
