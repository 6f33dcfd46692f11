/*
 * Lays out and paints TextLine labels. The constructor and setLine keep full_ as plainText makes
 * it, and every size query and paint works out the shown lines again from full_ and the current
 * font, with no cached layout. shownLines splits the text into at most lines_ lines with the last
 * one elided; heightForWidth counts those lines and paintEvent draws each as its own QTextLayout
 * so that emoji runs get the colour font. Mouse events pass through to the widget beneath.
 */
#include "ui/views/text_line.h"

#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>
#include <algorithm>

#include "common/platform_look.h"
#include "ui/views/emoji.h"
#include "ui/views/plain_text.h"

namespace kv::views {

TextLine::TextLine(const QString& text, QWidget* parent, int lines)
    : QLabel(parent), full_(plainText(text)), lines_(std::max(1, lines)) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Only a wrapping label has a height that depends on its width.
  if (lines_ > 1) {
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
  }
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TextLine::setLine(const QString& text) {
  const QString next = plainText(text);
  // An unchanged text skips the relayout and repaint.
  if (next == full_) return;
  full_ = next;
  updateGeometry();
  update();
}

QSize TextLine::sizeHint() const {
  const QFontMetrics fm(font());
  const QMargins m = contentsMargins();
  // Some glyphs (the dot) reach past their advance.
  const int w =
      std::min(std::max(fm.horizontalAdvance(full_), fm.boundingRect(full_).right() + 1), 600) + 2;
  return {w + m.left() + m.right(), fm.height() + m.top() + m.bottom()};
}

QSize TextLine::minimumSizeHint() const {
  const QFontMetrics fm(font());
  const QMargins m = contentsMargins();
  // The narrowest it may become is a lone "…", so a squeezed label still shows that text was cut.
  return {fm.horizontalAdvance(QChar(0x2026)) + m.left() + m.right(),
          fm.height() + m.top() + m.bottom()};
}

int TextLine::heightForWidth(int w) const {
  const QFontMetrics fm(font());
  const QMargins m = contentsMargins();
  // At least one line of height even when the width leaves nothing to show.
  const int n = std::max<int>(1, int(shownLines(w - m.left() - m.right()).size()));
  return n * fm.lineSpacing() + m.top() + m.bottom();
}

QStringList TextLine::shownLines(int width) const {
  const QFontMetrics fm(font());
  if (width <= 0) return {};
  // One-line mode, or the text fits: a single line, which elidedText returns whole when it fits.
  if (lines_ == 1 || fm.horizontalAdvance(full_) <= width)
    return {fm.elidedText(full_, Qt::ElideRight, width)};
  QTextLayout layout(full_, font());
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(opt);
  layout.beginLayout();
  QStringList out;
  // All but the last line are laid out wrapped at the width; with lines_ 2 that is one line, and
  // the rest of the text is elided into the second.
  while (int(out.size()) < lines_ - 1) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    out << full_.mid(line.textStart(), line.textLength());
  }
  // The laid-out lines follow one another from the start of the text, so their lengths summed give
  // where the remainder begins.
  int rest = 0;
  for (const QString& s : out) rest += int(s.size());
  layout.endLayout();
  // When the wrapped lines already took all the text, no last line is added.
  if (rest < full_.size()) out << fm.elidedText(full_.mid(rest), Qt::ElideRight, width);
  return out;
}

void TextLine::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  QPainter p(this);
  p.setPen(palette().color(foregroundRole()));
  const QRect cr = contentsRect();
  const QFontMetrics fm(font());
  const bool right = alignment() & Qt::AlignRight;
  const bool centre = alignment() & Qt::AlignHCenter;
  int y = cr.top();
  for (const QString& line : shownLines(cr.width())) {
    // Emoji runs are drawn in the colour font; the others' plain glyphs would win otherwise.
    QTextLayout layout(line, font());
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, len] : emojiRuns(line)) {
      QTextCharFormat f;
      f.setFontFamilies(QStringList{platform::emojiFamily()});
      formats.append({start, len, f});
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine tl = layout.createLine();
    // shownLines has already fitted each line, so the width is doubled only to keep the layout
    // from wrapping it again.
    tl.setLineWidth(cr.width() * 2);
    layout.endLayout();
    const double w = tl.naturalTextWidth();
    const double x = right ? cr.right() - w : centre ? cr.left() + (cr.width() - w) / 2 : cr.left();
    // Centres the line's own height in the font's line spacing, so lines with taller emoji glyphs
    // keep an even pitch.
    layout.draw(&p, QPointF(x, y + (fm.lineSpacing() - tl.height()) / 2));
    y += fm.lineSpacing();
  }
}

}  // namespace kv::views
