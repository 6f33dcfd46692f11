// The look of the interaction menu and the need bubble.
#include "ui/style/style.h"

namespace kv::style {

QString careStyleSheet() {
  return QStringLiteral(
      "QFrame#menu { background: transparent; }\n"
      "QFrame[class~=\"mi\"] { background: #f7f6f2; border-radius: 9px; }\n"
      "QFrame[class~=\"mi\"]:hover { background: #fff2cc; }\n"
      "QLabel[class=\"miText\"] { font-size: 12px; }\n"
      "QLabel[class=\"miIcon\"] { font-size: 13px; }\n"
      "QFrame#card QLabel#mtip { color: #8a8590; font-size: 11px; background: #faf9f5;"
      " border-top: 1px solid #f2f1ec; padding: 7px 14px 9px 14px;"
      " border-bottom-left-radius: 14px; border-bottom-right-radius: 14px; }\n"
      // The need bubble's button: an amber pill.
      "QFrame#bubble[class~=\"need\"] QLabel#hintBtn { background: #ffb800; color: #332600;"
      " border-radius: 11px; padding: 3px 9px; font-weight: bold; font-size: 11.5px; }\n");
}

}  // namespace kv::style
