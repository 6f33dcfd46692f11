#include "native/host/host.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include "buildconfig.h"
#include "native/host/host_window.h"
#include "native/tray/tray_commands.h"

namespace kv {

namespace {
constexpr int kBindOpenerMs = 1200;
}  // namespace

Host::Host(Loop& loop, QObject* parent)
    : QObject(parent), loop_(loop), ctx_{bridge_, state_, windows_, loop_} {}

Host::~Host() = default;

QString Host::instanceKey() {
  // Local socket names must be short and free of path characters on every platform.
  const QByteArray seed = QByteArray(build::kAppId) + '|' + qgetenv("USER") + qgetenv("USERNAME");
  return QStringLiteral("kivomi-") +
         QString::fromLatin1(
             QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(16));
}

bool Host::claimSingleInstance() {
  const QString key = instanceKey();
  {
    QLocalSocket probe;
    probe.connectToServer(key);
    if (probe.waitForConnected(500)) {
      probe.write("launch\n");
      probe.flush();
      probe.waitForBytesWritten(500);
      probe.disconnectFromServer();
      return false;
    }
  }
  // Nobody answered: a name left over from a crashed instance is stale.
  QLocalServer::removeServer(key);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(key)) return true;  // no guard is better than no pet
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      // Arguments and working directory of the second launch are not used.
      connect(s, &QLocalSocket::readyRead, this, [this, s] {
        s->readAll();
        handleSecondLaunch();
      });
    }
  });
  return true;
}

QString Host::createWindowsAndCommands() {
  registerWindowCommands(ctx_);
  registerSecondaryCommands(ctx_);
  registerServiceCommands(ctx_);
  registerProxyCommands(ctx_);
  registerObserveCommands(ctx_);
  // Tray and start at login.
  autostart_ = systemAutostart();
  tray_ = std::make_unique<Tray>(trayDeps(ctx_, /*installPendingUpdate=*/{}));
  registerTrayCommands(bridge_, *tray_, *autostart_);
  for (const WindowDef& def : windowDefs()) {
    auto w = std::make_unique<HostWindow>(def);
    windows_.put(def.label, w.get());
    owned_.push_back(std::move(w));
  }
  if (QWidget* pet = windows_.get(labels::kPet)) pet->show();
  return {};
}

void Host::setup() {
  tray_->setup();
  setupTransparentWindows(ctx_);
  for (const QString& label : {labels::kBind, labels::kSettings}) {
    if (auto* w = qobject_cast<HostWindow*>(windows_.get(label))) w->setHideOnClose(true);
  }
  openBindIfNoToken();
  startWindowPollers(ctx_);
}

void Host::openBindIfNoToken() {
  // A store that refuses to read counts as no token: the user is asked to bind.
  bridge_.call("token_get", {}, [this](const CallResult& r) {
    if (r.ok && r.value.isString() && !r.value.toString().isEmpty()) return;
    loop_.after(kBindOpenerMs, [this] { openSecondaryWindow(ctx_, labels::kBind); });
  });
}

void Host::releaseInstanceGuard() {
  if (!server_) return;
  server_->close();
  server_->deleteLater();
  server_ = nullptr;
}

void Host::handleSecondLaunch() {
  bridge_.call("token_get", {}, [this](const CallResult& r) {
    const bool bound = r.ok && r.value.isString() && !r.value.toString().isEmpty();
    openSecondaryWindow(ctx_, bound ? labels::kSettings : labels::kBind);
  });
}

}  // namespace kv
