// Windows: the shell reports a left click once the button is released, and shows the
// tooltip as plain text.
#include "native/tray/tray.h"

namespace kv::trayplatform {

void watchLeftRelease(QObject*, std::function<void()>) {}

QString plainToolTip(const QString& text) { return text; }

}  // namespace kv::trayplatform
