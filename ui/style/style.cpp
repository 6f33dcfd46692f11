#include "ui/style/style.h"

namespace kv::style {

QString petWindowStyleSheet() {
  return QStringLiteral(
      "QWidget#pet { background: transparent; }\n"
      "QLabel#mark { background: transparent; color: #5b5f9c;"
      " font-family: monospace; font-size: 13px; font-weight: bold; }\n"
      "QLabel#mark[class~=\"love\"] { color: #e8553f; font-size: 14px; }\n");
}

}  // namespace kv::style
