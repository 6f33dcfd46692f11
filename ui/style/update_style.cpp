// The look of the update sign and the update card.
#include "ui/style/style.h"

namespace kv::style {

QString updateStyleSheet() {
  return QStringLiteral(
      // The sign: a pale wooden board with a brown edge on a brown stick.
      "QFrame#bubble[class~=\"sign\"], QFrame#bubble[class~=\"sign-mini\"] {"
      " background: #fff6dc; border: 2px solid #8a5a00; border-radius: 6px; }\n"
      "QFrame#bubble[class~=\"mini\"][class~=\"sign-mini\"] { border-radius: 6px; }\n"
      "QWidget#tail[class~=\"sign\"], QWidget#tail[class~=\"sign-mini\"] {"
      " qproperty-edge: #8a5a00; qproperty-fill: #8a5a00; }\n"
      "QLabel#title[class~=\"sign\"] { color: #6b4500; }\n"
      "QFrame#bubble[class~=\"sign-mini\"] QLabel#text { color: #6b4500; }\n"
      // The card.
      "QFrame#card[class~=\"forced\"] { border: 2px solid #c95145; }\n"
      // The card's parts do not move in for the border: the action bar's background would
      // cover it.
      "QFrame#card[class~=\"forced\"] QFrame#acts { margin: 0 2px 2px 2px;"
      " border-bottom-left-radius: 12px; border-bottom-right-radius: 12px; }\n"
      "QFrame#card QLabel#updIcon { background: #ffb800; color: #2b2730; border-radius: 7px;"
      " font-size: 15px; font-weight: bold; }\n"
      "QFrame#card QLabel#updIcon[class~=\"forced\"] { background: #f8e8e4; color: #c95145; }\n"
      "QLabel#updLine { color: #8a8590; font-size: 11px; }\n"
      "QFrame#updPoints { background: transparent; }\n"
      "QLabel[class~=\"upd-point\"] { font-size: 12px; }\n"
      "QFrame#card[class~=\"update\"] QPushButton[class~=\"btn\"] { padding: 4px 7px; }\n");
}

}  // namespace kv::style
