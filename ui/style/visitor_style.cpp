// The look of the visitor window: the guests' tags and their card.
#include "ui/style/style.h"

namespace kv::style {

QString visitorStyleSheet() {
  return QStringLiteral(
      "QWidget#stage { background: transparent; }\n"
      "QFrame#vcard { background: white; border: 1px solid #e2ded8; border-radius: 14px;"
      " color: #2b2730; font-size: 12.5px; }\n"
      "QFrame#vcard QLabel { background: transparent; }\n"
      "QWidget#phrases { background: transparent; }\n"
      // Name tags: white pills with a dark border.
      "QFrame[class~=\"vtag\"] { background: white; border: 2px solid #2b2730;"
      " border-radius: 11px; color: #2b2730; font-size: 11.5px; }\n"
      "QFrame[class~=\"vtag\"] QLabel { background: transparent; border: none; }\n"
      "QLabel#tagName { font-weight: bold; font-size: 11.5px; }\n"
      "QLabel#tagLine, QLabel#tagNick { font-size: 11.5px; }\n"
      // Avatar bubbles: a rounded box with the round picture.
      "QFrame[class~=\"vtag\"][class~=\"avatar\"] { border-radius: 12px; }\n"
      "QFrame[class~=\"vtag\"] QLabel#avatar { background: #ecebee; border-radius: 15px;"
      " font-size: 16px; }\n"
      "QFrame[class~=\"vtag\"] QLabel#avatar[class~=\"pic\"] { background: transparent; }\n"
      "QLabel#nick { font-weight: bold; font-size: 12px; }\n"
      "QLabel#vline { color: #8a8590; font-size: 11px; }\n");
}

}  // namespace kv::style
