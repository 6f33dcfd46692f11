#pragma once
// The shared style sheet of the program's windows. Class names are the dynamic property
// "class" (for example "mark sleep"), selected with [class~="..."].

#include <QString>

namespace kv::style {

// Rules of the pet window: its sign and, later, bubble and card.
QString petWindowStyleSheet();
QString bindWindowStyleSheet();  // the bind window's sections, QR boxes and buttons
QString petViewsStyleSheet();    // bubble and card
QString visitsStyleSheet();      // visits and trips in the bubble and card
// The settings window: navigation, headings, rows, pills and buttons.
QString settingsWindowStyleSheet();
QString careStyleSheet();  // the interaction menu and the need bubble
// The update sign and card.
QString updateStyleSheet();
// The visitor window: the guests' tags and card.
QString visitorStyleSheet();

// Once the application exists: the Chinese face of the desktop's CJK collection becomes the
// default font where it is installed. A style sheet's font does not reach child widgets, so
// most texts are drawn in the default font, whose fallback for Chinese is the collection's
// face that fontconfig ranks first for the locale (Japanese forms for an English one), a
// second face loaded beside the one the views name. Windows links fonts itself: unchanged.
void useChineseDefaultFont();

}  // namespace kv::style
