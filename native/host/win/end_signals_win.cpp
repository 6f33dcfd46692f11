// Windows: a GUI program has no console whose signals it could hear; the session ending
// reaches it through Qt (commitDataRequest, aboutToQuit), which ProcessEnd watches. What is
// watched here is the uninstaller's request to end (quit_request_w32.h).
#include <QWinEventNotifier>

#include "buildconfig.h"
#include "native/host/end_signals.h"
#include "native/host/win/quit_request_w32.h"

namespace kv {

namespace {

class UninstallerRequest final : public EndSignals {
 public:
  explicit UninstallerRequest(std::function<void(const QString&)> ended) {
    event_ =
        w32::createQuitEvent(w32::quitEventName(QString::fromUtf8(build::kAppId).toStdWString()));
    if (!event_) return;  // the uninstaller then ends the program by force
    notifier_ = std::make_unique<QWinEventNotifier>(event_);
    QObject::connect(notifier_.get(), &QWinEventNotifier::activated, notifier_.get(),
                     [ended = std::move(ended)] { ended(QStringLiteral("uninstaller")); });
  }

  ~UninstallerRequest() override {
    notifier_.reset();
    if (event_) CloseHandle(event_);
  }

 private:
  HANDLE event_ = nullptr;
  std::unique_ptr<QWinEventNotifier> notifier_;
};

}  // namespace

std::unique_ptr<EndSignals> watchEndSignals(std::function<void(const QString&)> ended) {
  return std::make_unique<UninstallerRequest>(std::move(ended));
}

}  // namespace kv
