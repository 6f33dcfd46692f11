/*
 * Builds the Qt style sheet of the window named "bind". Selectors match a widget by its object
 * name or by one word of its "class" property, since ~= matches a single space-separated word, so
 * a widget that lists several words takes several rules. The font list holds an "@emoji@"
 * placeholder, which is replaced with platform::emojiFamily() before the sheet is returned.
 */
#include "common/platform_look.h"
#include "ui/style/style.h"

namespace kv::style {

QString bindWindowStyleSheet() {
  // "pri" sets only colours and weight, so a primary button gets its shape and padding only if its
  // class also lists "btn". "small" and "foot" share their size and colour, and "small" adds
  // padding in a later rule. The focus ring's 2px border is paid for by 2px less padding on each
  // side: "btn" goes from 7px 18px to 5px 16px. A link always has its 2px transparent border, and
  // focus changes only its colour.
  return QStringLiteral(
             "QWidget#bind { background: #ffffff; color: #2b2730;"
             " font-family: \"Microsoft YaHei\", \"PingFang SC\", \"Noto Sans CJK SC\","
             " \"@emoji@\", sans-serif; font-size: 13px; }\n"
             "QLabel#reason { background: #fff2cc; color: #6b4500; font-size: 12px;"
             " border-radius: 8px; padding: 6px 10px; }\n"
             "QLabel[class~=\"h\"] { font-size: 17px; font-weight: bold; color: #2b2730; }\n"
             "QLabel[class~=\"line\"] { font-size: 13px; color: #3d3a44; }\n"
             "QLabel[class~=\"small\"], QLabel[class~=\"foot\"] { font-size: 12px; color: #8a8790; "
             "}\n"
             "QLabel[class~=\"small\"] { padding: 0 8px; }\n"
             "QLabel[class~=\"left\"] { font-size: 12px; color: #8a8790; }\n"
             "QLabel[class~=\"num\"] { background: #ffb800; color: #332600; border-radius: 8px;"
             " font-size: 10px; font-weight: bold; }\n"
             "QLabel[class~=\"step\"] { font-size: 12px; color: #3d3a44; }\n"
             "QLabel[class~=\"who\"] { font-size: 15px; font-weight: bold; color: #2b2730; }\n"
             "QLabel[class~=\"veil\"] { font-size: 12px; color: #3d3a44; }\n"
             "QLabel[class~=\"ok-mark\"] { background: #2fa866; color: #ffffff; border-radius: "
             "30px;"
             " font-size: 32px; font-weight: bold; }\n"
             // Links and buttons keep their size when the keyboard's ring shows.
             "QPushButton[class~=\"link\"] { background: transparent; padding: 0;"
             " border: 2px solid transparent; border-radius: 4px;"
             " color: #c98a00; font-size: 12px; text-decoration: underline; }\n"
             "QPushButton[class~=\"link\"]:focus { border-color: #3f7fd0; }\n"
             "QPushButton[class~=\"btn\"] { background: #f1f0ec; color: #2b2730; border: none;"
             " border-radius: 10px; padding: 7px 18px; font-size: 13px; }\n"
             "QPushButton[class~=\"btn\"]:hover { background: #e8e6e0; }\n"
             "QPushButton[class~=\"btn\"]:focus { border: 2px solid #3f7fd0; padding: 5px 16px; }\n"
             "QPushButton[class~=\"pri\"] { background: #ffb800; color: #332600; font-weight: "
             "bold; }\n"
             "QPushButton[class~=\"pri\"]:hover { background: #f0ad00; }\n"
             "QCheckBox#autostart { font-size: 13px; color: #3d3a44; spacing: 6px;"
             " border: 2px solid transparent; border-radius: 6px; padding: 2px 6px; }\n"
             "QCheckBox#autostart:focus { border-color: #3f7fd0; }\n")
      .replace(QStringLiteral("@emoji@"), platform::emojiFamily());
}

}  // namespace kv::style
