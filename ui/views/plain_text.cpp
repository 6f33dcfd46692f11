#include "ui/views/plain_text.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace kv::views {

namespace {

constexpr QChar kEllipsis(0x2026);
constexpr QChar kBreak(0x200B);
// Read this far past the limit, so that the cut finds the grapheme boundary before it.
constexpr int kSlack = 32;

// Joiners hold emoji sequences and some scripts' letters together; they move nothing.
bool joiner(QChar c) { return c.unicode() == 0x200C || c.unicode() == 0x200D; }

// Characters that would stop being plain text: controls, bidirectional overrides and other
// invisible formatting, line and paragraph separators.
bool unsafe(QChar c) {
  if (c.isSurrogate()) return true;  // only called for one that lost its pair
  switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    case QChar::Other_Format:
      return !joiner(c);
    default:
      return false;
  }
}

void trimEnd(QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  s.truncate(n);
}

// The text cut to at most `maxUnits` UTF-16 units at a grapheme boundary; a first grapheme
// longer than that is kept whole.
void cut(QString& s, int maxUnits) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
  f.setPosition(std::max(0, maxUnits));
  if (!f.isAtBoundary()) f.toPreviousBoundary();
  qsizetype at = std::max<qsizetype>(f.position(), 0);
  if (at == 0) {
    f.toStart();
    at = f.toNextBoundary();
  }
  s.truncate(std::max<qsizetype>(at, 0));
}

QString withBreaks(const QString& s) {
  QString out;
  out.reserve(s.size() + s.size() / kLongRun);
  int run = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size()) {  // an emoji or another astral character
      out += c;
      out += s.at(++i);
      run = 0;
      continue;
    }
    // White space, CJK and the like break between any two characters already.
    if (c.isSpace() || c.unicode() >= 0x2e80) {
      run = 0;
    } else if (++run > kLongRun) {
      out += kBreak;
      run = 1;
    }
    out += c;
  }
  return out;
}

}  // namespace

QString plainText(const QString& text, int maxUnits, Breaks breaks) {
  QString out;
  const qsizetype stopAt = qsizetype(std::max(0, maxUnits)) + kSlack;
  out.reserve(std::min(text.size(), stopAt + 1));
  bool more = false;  // stopped reading before the end
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (out.size() > stopAt) {
      more = true;
      break;
    }
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += c;
      out += text.at(++i);
      continue;
    }
    const QChar shown = unsafe(c) ? QChar(u' ') : c;
    if (shown.isSpace() && (out.isEmpty() || out.back().isSpace())) continue;
    out += shown;
  }
  trimEnd(out);
  if (more || out.size() > maxUnits) {
    cut(out, maxUnits);
    trimEnd(out);
    out += kEllipsis;
  }
  return breaks == Breaks::inLongRuns ? withBreaks(out) : out;
}

}  // namespace kv::views
