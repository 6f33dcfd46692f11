#include "ui/style/style.h"

#include <QFontDatabase>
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
  const QString chinese = QStringLiteral("Noto Sans CJK SC");
  if (!QFontDatabase::hasFamily(chinese)) return;
  QFont f = QGuiApplication::font();
  f.setFamilies({chinese, f.family()});
  QGuiApplication::setFont(f);
#endif
}

}  // namespace kv::style
