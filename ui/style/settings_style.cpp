// The look of the settings window: the navigation column, the panes' headings and rows, the
// pills and the buttons. The switch paints itself.
#include "common/platform_look.h"
#include "ui/style/style.h"

namespace kv::style {

// Returns the settings window's style sheet, with "@emoji@" in the font list replaced by
// platform::emojiFamily(). Selectors key on the object names settings, nav, content and page, and
// on single words of the class property matched with ~=. A rule such as tab with on applies only
// when both words are present.
QString settingsWindowStyleSheet() {
  // When two rules are equally specific, the later one wins. "pri" and "danger" set only colours,
  // so those buttons also need "btn" for their shape. Each focus rule adds a 2px border and takes
  // 2px of padding from each side, so the width stays the same: tab goes from 8px 12px to 6px
  // 10px, pill from 4px 12px to 2px 10px, and btn from 6px 16px to 4px 14px. A "sh" heading tagged
  // "first" drops its 18px top padding to 2px.
  return QStringLiteral(
             "QWidget#settings { background: #ffffff; color: #2b2730;"
             " font-family: \"Microsoft YaHei\", \"PingFang SC\", \"Noto Sans CJK SC\","
             " \"@emoji@\", sans-serif; font-size: 13px; }\n"
             "QFrame#nav { background: #f7f6f2; border: none; border-right: 1px solid #e8e5dd; }\n"
             "QPushButton[class~=\"tab\"] { background: transparent; border: none;"
             " border-radius: 8px; padding: 8px 12px; text-align: left; color: #5a5660;"
             " font-size: 13px; }\n"
             "QPushButton[class~=\"tab\"]:hover { background: #efede7; }\n"
             "QPushButton[class~=\"tab\"][class~=\"on\"] { background: #ebe8e0; color: #2b2730;"
             " font-weight: bold; }\n"
             "QPushButton[class~=\"tab\"]:focus { border: 2px solid #3f7fd0; padding: 6px 10px; }\n"
             "QScrollArea#content, QWidget#page { background: #ffffff; border: none; }\n"
             "QLabel[class~=\"sh\"] { color: #8a8790; font-size: 12px; padding: 18px 0 4px 0; }\n"
             "QLabel[class~=\"sh\"][class~=\"first\"] { padding-top: 2px; }\n"
             "QFrame[class~=\"srow\"] { background: transparent; border: none;"
             " border-bottom: 1px solid #efede8; }\n"
             "QLabel[class~=\"st\"] { color: #2b2730; font-size: 13.5px; }\n"
             "QLabel[class~=\"ss\"] { color: #8a8790; font-size: 12px; }\n"
             "QLabel[class~=\"note\"] { color: #8a8790; font-size: 12px; }\n"
             "QLabel[class~=\"err\"] { color: #d64541; font-size: 12px; }\n"
             "QLabel[class~=\"chip\"] { background: #f3f1ee; color: #3d3a44;"
             " border: 1px solid #e2ded8; border-radius: 6px; padding: 2px 8px;"
             " font-family: \"Cascadia Mono\", Consolas, \"DejaVu Sans Mono\", monospace;"
             " font-size: 12px; }\n"
             "QFrame[class~=\"pills\"] { background: #f1f0ec; border-radius: 9px; }\n"
             "QPushButton[class~=\"pill\"] { background: transparent; border: none;"
             " border-radius: 7px; padding: 4px 12px; color: #5a5660; font-size: 12.5px; }\n"
             "QPushButton[class~=\"pill\"][class~=\"on\"] { background: #ffffff; color: #2b2730;"
             " font-weight: bold; }\n"
             "QPushButton[class~=\"pill\"]:disabled { color: #b5b2b8; }\n"
             // The keyboard's place: a ring that keeps the control's size.
             "QPushButton[class~=\"pill\"]:focus { border: 2px solid #3f7fd0;"
             " padding: 2px 10px; }\n"
             "QPushButton[class~=\"btn\"] { background: #f1f0ec; color: #2b2730; border: none;"
             " border-radius: 8px; padding: 6px 16px; font-size: 13px; }\n"
             "QPushButton[class~=\"btn\"]:hover { background: #e8e6e0; }\n"
             "QPushButton[class~=\"btn\"]:disabled { color: #a9a6ad; }\n"
             "QPushButton[class~=\"btn\"]:focus { border: 2px solid #3f7fd0; padding: 4px 14px; }\n"
             "QPushButton[class~=\"pri\"] { background: #ffb800; color: #332600;"
             " font-weight: bold; }\n"
             "QPushButton[class~=\"pri\"]:hover { background: #f0ad00; }\n"
             "QPushButton[class~=\"danger\"] { background: #fdeceb; color: #d64541; }\n"
             "QPushButton[class~=\"danger\"]:hover { background: #fadcd9; }\n")
      .replace(QStringLiteral("@emoji@"), platform::emojiFamily());
}

}  // namespace kv::style
