#pragma once
// Emoji in the views: which runs of a text are emoji, the fonts that draw them in colour, and
// the icons of the notice categories.

#include <QFont>
#include <QString>
#include <utility>
#include <vector>

class QLineEdit;

namespace kv::views {

// The runs (start, length in UTF-16 units) of a text that are drawn as emoji, in the colour
// font rather than in another font's plain glyphs.
std::vector<std::pair<int, int>> emojiRuns(const QString& text);

// Gives the emoji runs of a line edit's text the colour font.
void colourEmoji(QLineEdit* field);

// The views' font: Chinese text, then colour emoji before any other font's plain glyphs.
QFont viewFont(QFont base);
// For a label that holds one emoji.
QFont emojiFont(QFont base);

// The icon of a notice category; "🔔" for any other.
QString categoryIcon(const QString& category);

}  // namespace kv::views
