// Platforms without tray quirks of their own: Qt's icon as it comes.
#include "native/tray/tray.h"

namespace kv::trayplatform {

void watchLeftRelease(QObject*, std::function<void()>) {}

QString plainToolTip(const QString& text) { return text; }

}  // namespace kv::trayplatform
