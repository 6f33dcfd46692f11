/*
 * Finds the emoji in a text by code point ranges and gives them the platform's colour emoji
 * family. emojiRuns() walks the UTF-16 text by code point and merges neighbouring emoji into runs;
 * colourEmoji() turns those runs into text formats sent to a line edit in an input method event.
 * The font helpers put the emoji family ahead of the base family, and categoryIcon() maps notice
 * categories to fixed icons.
 */
#include "ui/views/emoji.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTextCharFormat>

#include "common/platform_look.h"

namespace kv::views {

namespace {

// Characters shown as emoji by default although text fonts carry plain glyphs of them
// (Emoji_Presentation=Yes below U+1F000): ⌚ ⏰ ☕ ♈ ⚡ ⚽ ⛄ ✅ ✊ ✨ ❌ ❓ ➕ ⬛ ⭐ and kin.
bool emojiByDefault(char32_t c) {
  // Inclusive ranges in ascending order, scanned one by one.
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE},
      {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
      {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4},
      {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD},
      {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E},
      {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
      {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}};
  for (const auto& [from, to] : kRanges)
    if (c >= from && c <= to) return true;
  return false;
}

}  // namespace

std::vector<std::pair<int, int>> emojiRuns(const QString& text) {
  std::vector<std::pair<int, int>> runs;
  const auto isEmoji = [&](int i, char32_t c, int len) {
    // Besides the main emoji blocks, variation selector 16, the zero-width joiner, the keycap mark
    // and the tag characters count too, so they join the run of the emoji they modify.
    if (c >= 0x1F000 && c <= 0x1FAFF) return true;
    if (c == 0xFE0F || c == 0x200D || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F)) return true;
    if (emojiByDefault(c)) return true;
    // Symbols that other fonts also have in plain form: emoji when asked for by VS16 or
    // inside a sequence.
    const bool symbol = (c >= 0x2190 && c <= 0x2BFF) || c == 0x00A9 || c == 0x00AE;
    const int next = i + len;
    // Example: "©️" is U+00A9 then U+FE0F; © counts because FE0F follows, and FE0F counts itself,
    // giving one run of length 2. A lone © stays plain text.
    return symbol && next < text.size() &&
           (text.at(next) == QChar(0xFE0F) || text.at(next) == QChar(0x200D));
  };
  for (int i = 0; i < text.size();) {
    const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                           ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                           : char32_t(text.at(i).unicode());
    // An astral code point takes two UTF-16 units, so `i` steps over the whole pair.
    const int len = c > 0xFFFF ? 2 : 1;
    if (isEmoji(i, c, len)) {
      // A code point starting where the last run ends extends it: in "a👍🏽" the thumb (at 1, length
      // 2) and the skin tone (at 3, length 2) become one run (1, 4).
      if (!runs.empty() && runs.back().first + runs.back().second == i) {
        runs.back().second += len;
      } else {
        runs.push_back({i, len});
      }
    }
    i += len;
  }
  return runs;
}

void colourEmoji(QLineEdit* field) {
  // A line edit takes formats for its text only from an input method event, relative to
  // the cursor; one without text changes nothing else.
  QList<QInputMethodEvent::Attribute> formats;
  const int cursor = field->cursorPosition();
  for (const auto& [start, len] : emojiRuns(field->text())) {
    QTextCharFormat f;
    f.setFontFamilies(QStringList{platform::emojiFamily()});
    // Attribute starts are relative to the cursor: with the cursor at 5, a run at 2 starts at -3.
    formats.append({QInputMethodEvent::TextFormat, start - cursor, len, f});
  }
  QInputMethodEvent e(QString(), formats);
  QCoreApplication::sendEvent(field, &e);
}

QFont viewFont(QFont base) {
  // Chinese text takes the CJK face first, emoji take the colour font before the base family's
  // plain glyphs.
  base.setFamilies({QStringLiteral("Noto Sans CJK SC"), platform::emojiFamily(), base.family()});
  return base;
}

QFont emojiFont(QFont base) {
  base.setFamilies({platform::emojiFamily(), base.family()});
  return base;
}

QString categoryIcon(const QString& category) {
  static const std::pair<const char*, const char*> kIcons[] = {
      {"chat", "💬"},   {"order", "📦"},   {"activity", "📅"},    {"risk", "⚠️"},
      {"health", "💚"}, {"contest", "🏆"}, {"social", "❤️"}, {"other", "🔔"}};
  for (const auto& [cat, ic] : kIcons)
    if (category == QLatin1String(cat)) return QString::fromUtf8(ic);
  // Unknown categories, and an empty one, fall back to the bell.
  return QStringLiteral("🔔");
}

}  // namespace kv::views
