// Linux: the icon sits in a status-notifier host over D-Bus where one is registered, else in
// an XEmbed tray as a small Qt window of its own.
#include <QApplication>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QWidget>

#include "native/tray/tray.h"

namespace kv::trayplatform {

namespace {

bool isXEmbedIcon(QObject* o) {
  return o->isWidgetType() && qstrcmp(o->metaObject()->className(), "QSystemTrayIconSys") == 0;
}

// Qt's XEmbed icon reports the left press as the click; a status-notifier host reports the
// click itself (Activate), which is left alone. The press is swallowed so that Qt reports
// nothing, and the release toggles; the release that ends a double click does not.
class LeftReleaseFilter final : public QObject {
 public:
  LeftReleaseFilter(QObject* parent, std::function<void()> onRelease)
      : QObject(parent), onRelease_(std::move(onRelease)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease &&
        t != QEvent::MouseButtonDblClick)
      return false;
    if (!isXEmbedIcon(watched)) return false;
    if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
    if (t == QEvent::MouseButtonDblClick) {
      skipRelease_ = true;
      return true;
    }
    if (t == QEvent::MouseButtonPress) return true;
    if (skipRelease_) {
      skipRelease_ = false;
      return true;
    }
    onRelease_();
    return true;
  }

 private:
  std::function<void()> onRelease_;
  bool skipRelease_ = false;
};

}  // namespace

void watchLeftRelease(QObject* context, std::function<void()> onRelease) {
  // The XEmbed window comes and goes with the tray host, so the filter sits on the
  // application; it looks at mouse buttons only.
  qApp->installEventFilter(new LeftReleaseFilter(context, std::move(onRelease)));
}

QString plainToolTip(const QString& text) {
  // Both the XEmbed tooltip and status-notifier hosts render what looks like markup.
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

}  // namespace kv::trayplatform
