#pragma once
// What the tests that talk to the local stand-in service share: starting it, a credential
// store without a keyring, and the service commands wired to it.

#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <memory>

#include "buildconfig.h"
#include "native/services/credential_store.h"
#include "native/services/debug_log.h"
#include "native/services/installation_id.h"
#include "native/services/service_commands.h"

namespace kv::test {

// The credential store's contract without a keyring session: answers later, never inside.
class MemoryStore final : public CredentialStore {
 public:
  QString token;
  bool refuse = false;  // writes fail, as a store that says no
  void read(std::function<void(const TokenRead&)> done) override {
    const TokenRead r{token.isEmpty() ? TokenRead::Missing : TokenRead::Found, token, {}};
    QTimer::singleShot(0, [done, r] { done(r); });
  }
  void write(const QString& t, StoreDone done) override {
    if (!refuse) token = t;
    const bool failed = refuse;
    QTimer::singleShot(0,
                       [done, failed] { done(failed ? QStringLiteral("钥匙串拒绝") : QString()); });
  }
  void remove(StoreDone done) override {
    token.clear();
    QTimer::singleShot(0, [done] { done({}); });
  }
};

struct StandinStart {
  bool started = false;
  QString origin;  // empty when it never said where it listens
  QString output;  // what it printed meanwhile
};

// Starts the stand-in on a free loopback port and waits for its address.
inline StandinStart startStandin(QProcess& standin, const QStringList& more = {}) {
  StandinStart s;
  standin.start("python3",
                QStringList{qEnvironmentVariable("KV_SOURCE_DIR") + "/tools/standin/standin.py",
                            "--port", "0"} +
                    more);
  s.started = standin.waitForStarted(5000);
  if (!s.started) return s;
  while (!s.output.contains("listening") && standin.waitForReadyRead(10000))
    s.output += QString::fromUtf8(standin.readAllStandardOutput());
  const auto m = QRegularExpression("http://127\\.0\\.0\\.1:(\\d+)").match(s.output);
  if (m.hasMatch()) s.origin = m.captured(0);
  return s;
}

// The service commands over `store`, with the installation id kept in `home` and the service
// at `origin`; links are not opened.
inline ServiceDeps standinServiceDeps(std::shared_ptr<CredentialStore> store, const QString& home,
                                      DebugLog& log, const QString& origin) {
  ServiceDeps deps;
  deps.store = std::move(store);
  deps.installationId = [home] { return installationIdIn(home); };
  deps.openUrl = [](const QUrl&) { return true; };
  deps.log = &log;
  deps.siteOrigin = build::kSiteOrigin;
  deps.serviceOrigin = origin.toUtf8();
  return deps;
}

}  // namespace kv::test
