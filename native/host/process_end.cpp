#include "native/host/process_end.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>

namespace kv {

ProcessEnd::ProcessEnd(std::function<void(const QString& why)> flush)
    : flush_(std::move(flush)),
      signals_(watchEndSignals([this](const QString& why) { end(why); })) {
  QCoreApplication* app = QCoreApplication::instance();
  app->installEventFilter(this);
  if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
    // The session may still be cancelled: only make sure nothing is lost if it is not.
    connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
      if (flush_) flush_(QString());
    });
  }
  // On Windows the session's end announces itself here and the process is killed right
  // after, without returning from the event loop.
  connect(app, &QCoreApplication::aboutToQuit, this,
          [this] { end(QStringLiteral("about to quit")); });
}

ProcessEnd::~ProcessEnd() = default;

void ProcessEnd::flushOnce(const QString& why) {
  if (flushed_) return;
  flushed_ = true;
  if (flush_) flush_(why);
}

void ProcessEnd::end(const QString& why) {
  flushOnce(why);
  // exit() ends the loop directly; quit() would first ask every window to close.
  QCoreApplication::exit(0);
}

bool ProcessEnd::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
    end(QStringLiteral("quit"));
    return true;
  }
  return false;
}

}  // namespace kv
