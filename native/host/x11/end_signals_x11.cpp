// Linux: the signal handler only writes the signal's number into a pipe; a socket notifier
// on the other end hands it to the event loop.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

#include "native/host/end_signals.h"

namespace kv {

namespace {

int g_writeEnd = -1;

void onSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  // Nothing to do when the pipe is full: an end is already on its way.
  [[maybe_unused]] const ssize_t n = ::write(g_writeEnd, &byte, 1);
  errno = saved;
}

class PosixEndSignals final : public EndSignals {
 public:
  explicit PosixEndSignals(std::function<void(const QString&)> ended) : ended_(std::move(ended)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) return;
    g_writeEnd = fds_[0];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
      unsigned char byte = 0;
      while (::read(fds_[1], &byte, 1) == 1) ended_(QStringLiteral("signal %1").arg(byte));
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, &oldTerm_);
    ::sigaction(SIGINT, &sa, &oldInt_);
    installed_ = true;
  }

  ~PosixEndSignals() override {
    if (installed_) {
      ::sigaction(SIGTERM, &oldTerm_, nullptr);
      ::sigaction(SIGINT, &oldInt_, nullptr);
      g_writeEnd = -1;
    }
    notifier_.reset();
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }

 private:
  std::function<void(const QString&)> ended_;
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction oldTerm_ {};
  struct sigaction oldInt_ {};
  bool installed_ = false;
};

}  // namespace

std::unique_ptr<EndSignals> watchEndSignals(std::function<void(const QString&)> ended) {
  return std::make_unique<PosixEndSignals>(std::move(ended));
}

}  // namespace kv
