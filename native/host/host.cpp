/*
 * Builds the native host: members are constructed in declaration order around the shared context,
 * then the constructor body registers every part's commands on the bridge. setup() prepares the
 * windows and starts the background work; the bind window opens after a delay when no token can be
 * read at start, and a later launch opens settings or bind by the same token check.
 */
#include "native/host/host.h"

#include "native/host/host_window.h"
#include "native/proxy/proxy_commands.h"
#include "native/services/service_commands.h"
#include "native/tray/tray_commands.h"
#include "native/updater/update_installer.h"
#include "native/windows/qt_window_shell.h"

namespace kv {

namespace {
// Milliseconds between the token answer at start-up and the bind window opening.
constexpr int kBindOpenerMs = 1200;

// For a program whose service is started by hand: it reads off, and only switching it off
// succeeds.
class NoLoginStart final : public Autostart {
 public:
  AutostartState read() override { return {false, {}}; }
  QString write(bool enabled) override {
    return enabled ? QStringLiteral("演示版不会开机自动启动") : QString();
  }
};

// A token is a successful answer carrying a non-empty string; a failed answer, a non-string or an
// empty string counts as none.
bool isToken(const CallResult& r) {
  return r.ok && r.value.isString() && !r.value.toString().isEmpty();
}
}  // namespace

Host::Host(Loop& loop, std::unique_ptr<InstanceGuard> guard, Endpoints endpoints)
    : loop_(loop),
      endpoints_(std::move(endpoints)),
      ctx_{bridge_, state_, windows_, loop_},
      guard_(std::move(guard)),
      log_(debugLogDir()),
      windowManager_(ctx_, std::make_unique<QtWindowShell>(windows_), makeSystemPointer()),
      observer_(makeDesktopObserver()),
      proxy_(
          ApiProxy::configFor(endpoints_.service), std::make_shared<KeychainStore>(),
          [] { return installationId(); }, loop_),
      updater_(loop_, bridge_, makeUpdateInstaller(), UpdaterOptions::fromBuild(),
               {[this] { releaseInstanceGuard(); }, {}}),
      autostart_(endpoints_.loginStart ? systemAutostart() : std::make_unique<NoLoginStart>()),
      tray_(trayDeps(ctx_, [this] { return updater_.installPendingOnQuit(); })) {
  // The service commands get the default dependencies with this host's service origin and
  // diagnostic log put in their place.
  ServiceDeps services = defaultServiceDeps();
  services.serviceOrigin = endpoints_.service;
  services.log = &log_;
  registerServiceCommandsWith(ctx_, std::move(services));
  windowManager_.registerCommands();
  registerSecondaryCommands(ctx_);
  registerObserveCommands(ctx_, *observer_);
  registerProxyCommands(ctx_, proxy_);
  updater_.registerCommands(bridge_);
  registerTrayCommands(bridge_, tray_, *autostart_);
  // With a null guard no later launch ever reaches this host.
  if (guard_) connect(guard_.get(), &InstanceGuard::launched, this, &Host::handleSecondLaunch);
}

Host::~Host() = default;

void Host::createWindows() {
  for (const WindowDef& def : windowDefs()) {
    // The host owns the windows and the registry keeps only QPointers, so a lookup yields nullptr
    // once a window is gone.
    auto w = std::make_unique<HostWindow>(def);
    windows_.put(def.label, w.get());
    owned_.push_back(std::move(w));
  }
  // The other three stay hidden until something opens them.
  if (QWidget* pet = windows_.get(labels::kPet)) pet->show();
}

void Host::setup() {
  setupWindows();
  startBackground();
}

void Host::setupWindows() {
  windowManager_.setupWindows();
  // Bind and settings hide on close so they can be opened again; the pet and visitor already
  // refuse every close.
  for (const QString& label : {labels::kBind, labels::kSettings}) {
    if (auto* w = qobject_cast<HostWindow*>(windows_.get(label))) w->setHideOnClose(true);
  }
  // Its clock runs from the start: a first start shows the bind window at the same moment
  // however long the pet took to appear.
  openBindIfNoToken();
}

void Host::startBackground() {
  if (backgroundStarted_) return;
  backgroundStarted_ = true;
  tray_.setup();
  windowManager_.startPollers();
  updater_.startBackgroundLoop();
}

void Host::openBindIfNoToken() {
  // A store that refuses to read counts as no token: the user is asked to bind.
  bridge_.call(cmd::kTokenGet, {}, [this](const CallResult& r) {
    if (isToken(r)) return;
    loop_.after(kBindOpenerMs, [this] { openSecondaryWindow(ctx_, labels::kBind); });
  });
}

void Host::handleSecondLaunch() {
  bridge_.call(cmd::kTokenGet, {}, [this](const CallResult& r) {
    // The answer arrives on a later turn of the event loop, so the window opens after
    // handleSecondLaunch has returned.
    openSecondaryWindow(ctx_, isToken(r) ? labels::kSettings : labels::kBind);
  });
}

void Host::releaseInstanceGuard() { guard_.reset(); }

// An empty reason writes no log line but the log is still flushed.
void Host::flushOnEnd(const QString& why) {
  if (!why.isEmpty()) log_.append(loop_.wallMs(), QStringLiteral("ended by %1").arg(why));
  log_.flush();
}

}  // namespace kv
