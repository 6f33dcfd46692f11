#include "ui/style/style.h"

#include <QFont>
#include <QGuiApplication>

namespace kv::style {

QString petWindowStyleSheet() {
  return QStringLiteral(
      "QWidget#pet { background: transparent; }\n"
      "QLabel#mark { background: transparent; color: #5b5f9c;"
      " font-family: monospace; font-size: 13px; font-weight: bold; }\n"
      "QLabel#mark[class~=\"love\"] { color: #e8553f; font-size: 14px; }\n");
}

void useChineseDefaultFont() {
#if !defined(Q_OS_WIN)
  // Asking whether the face is installed would load the font database before the first frame;
  // a family that is not installed is passed over.
  QFont f = QGuiApplication::font();
  f.setFamilies({QStringLiteral("Noto Sans CJK SC"), f.family()});
  QGuiApplication::setFont(f);
#endif
}

}  // namespace kv::style
