#pragma once
// Texts from the service or the user, made safe to measure and show in a view.

#include <QString>

namespace kv::views {

// Longer texts never fit a view; measuring 10,000 characters on every paint would cost.
inline constexpr int kShownUnits = 400;
// A run this long without a break opportunity gets one when asked for.
inline constexpr int kLongRun = 16;

enum class Breaks { none, inLongRuns };

// The text as a view shows it, always as plain text: control, format and separator characters
// become spaces (the joiners of emoji and scripts stay), runs of white space become one, and
// none is left at either end. A text longer than `maxUnits` UTF-16 units is cut at a grapheme
// boundary (never inside an emoji sequence) and ends in "…". With Breaks::inLongRuns a run of
// more than kLongRun characters without a break opportunity gets one (a zero-width space), so
// that a word-wrapping label wraps it instead of growing.
QString plainText(const QString& text, int maxUnits = kShownUnits, Breaks breaks = Breaks::none);

}  // namespace kv::views
