// The speech bubble: its kinds, the shrink to the dot, placement and clicks.
#include "ui/pet-window/pet_bubbles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "buildconfig.h"
#include "common/platform_look.h"
#include "ui/notices.h"
#include "ui/pet-window/pet_notices.h"
#include "ui/pet-window/pet_perch.h"
#include "ui/pet-window/pet_window.h"

namespace kv {

namespace views {

namespace {
// Longer texts never fit a view; measuring 10,000 characters on every paint would cost.
constexpr int kMeasureCap = 400;
}  // namespace

// Prepares text for one-line measuring and drawing. Text longer than kMeasureCap is cut at a
// grapheme boundary and ends in an ellipsis; control characters, including newlines, and line or
// paragraph separators become spaces.
QString plain(const QString& text) {
  QString out = text;
  if (out.size() > kMeasureCap) {
    // Cut at a grapheme boundary so no surrogate pair or emoji sequence is split.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, out);
    f.setPosition(kMeasureCap);
    // If unit 400 falls inside a grapheme, the cut moves back to that grapheme's start, so a
    // surrogate pair at 399–400 is dropped whole.
    if (!f.isAtBoundary()) f.toPreviousBoundary();
    // At least one unit is kept, even when the previous boundary is 0.
    out.truncate(std::max<qsizetype>(f.position(), 1));
    out += QChar(0x2026);
  }
  for (QChar& c : out) {
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator)
      c = QLatin1Char(' ');
  }
  return out;
}

// The line count is clamped to at least 1. Single-line labels have a fixed height; multi-line ones
// use height-for-width so layouts ask heightForWidth(). Mouse events pass through to the widget
// underneath.
TextLine::TextLine(const QString& text, QWidget* parent, int lines)
    : QLabel(parent), full_(plain(text)), lines_(std::max(1, lines)) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  if (lines_ > 1) {
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
  }
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TextLine::setLine(const QString& text) {
  const QString next = plain(text);
  // An unchanged text causes no relayout or repaint.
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
  // A label may shrink down to a lone ellipsis.
  return {fm.horizontalAdvance(QChar(0x2026)) + m.left() + m.right(),
          fm.height() + m.top() + m.bottom()};
}

int TextLine::heightForWidth(int w) const {
  const QFontMetrics fm(font());
  const QMargins m = contentsMargins();
  // Counts at least one line even when the width leaves no room and shownLines() returns nothing.
  const int n = std::max<int>(1, int(shownLines(w - m.left() - m.right()).size()));
  return n * fm.lineSpacing() + m.top() + m.bottom();
}

// Returns the lines to draw at `width`. Text that fits, or a single-line label, gives one elided
// line. Otherwise up to lines_ - 1 lines are wrapped with QTextLayout, and whatever remains is
// elided onto one last line.
QStringList TextLine::shownLines(int width) const {
  const QFontMetrics fm(font());
  if (width <= 0) return {};
  if (lines_ == 1 || fm.horizontalAdvance(full_) <= width)
    return {fm.elidedText(full_, Qt::ElideRight, width)};
  QTextLayout layout(full_, font());
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(opt);
  layout.beginLayout();
  QStringList out;
  while (int(out.size()) < lines_ - 1) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    out << full_.mid(line.textStart(), line.textLength());
  }
  int rest = 0;
  // The wrapped lines are consecutive from the start, so their summed lengths are the offset where
  // the rest begins.
  for (const QString& s : out) rest += int(s.size());
  layout.endLayout();
  // When the wrapped lines already hold all the text, no elided last line is added.
  if (rest < full_.size()) out << fm.elidedText(full_.mid(rest), Qt::ElideRight, width);
  return out;
}

namespace {
// Characters shown as emoji by default although text fonts carry plain glyphs of them
// (Emoji_Presentation=Yes below U+1F000): ⌚ ⏰ ☕ ♈ ⚡ ⚽ ⛄ ✅ ✊ ✨ ❌ ❓ ➕ ⬛ ⭐ and kin.
bool emojiByDefault(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE},
      {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
      {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4},
      {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD},
      {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E},
      {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
      {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}};
  // A linear scan of the inclusive ranges.
  for (const auto& [from, to] : kRanges)
    if (c >= from && c <= to) return true;
  return false;
}
}  // namespace

// Returns (start, length) runs in UTF-16 units for the characters drawn in the colour font,
// merging neighbours. For "a👍🏻b" the thumb at 1 and the modifier at 3, two units each, become one
// run (1, 4).
std::vector<std::pair<int, int>> emojiRuns(const QString& text) {
  std::vector<std::pair<int, int>> runs;
  const auto isEmoji = [&](int i, char32_t c, int len) {
    if (c >= 0x1F000 && c <= 0x1FAFF) return true;
    // Selectors and joiners count as emoji themselves, so a joined sequence stays one run.
    if (c == 0xFE0F || c == 0x200D || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F)) return true;
    if (emojiByDefault(c)) return true;
    // Symbols that other fonts also have in plain form: emoji when asked for by VS16 or
    // inside a sequence.
    const bool symbol = (c >= 0x2190 && c <= 0x2BFF) || c == 0x00A9 || c == 0x00AE;
    const int next = i + len;
    // A symbol such as © counts only when VS16 or a joiner follows it; "©" followed by U+FE0F then
    // gives a run of 2.
    return symbol && next < text.size() &&
           (text.at(next) == QChar(0xFE0F) || text.at(next) == QChar(0x200D));
  };
  for (int i = 0; i < text.size();) {
    // A high surrogate at the end of the text with no partner is read as a single unit.
    const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                           ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                           : char32_t(text.at(i).unicode());
    const int len = c > 0xFFFF ? 2 : 1;
    if (isEmoji(i, c, len)) {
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
    // Starts are relative to the cursor: in "hi👍" with the cursor at 4, the run (2, 2) is sent as
    // start -2.
    formats.append({QInputMethodEvent::TextFormat, start - cursor, len, f});
  }
  QInputMethodEvent e(QString(), formats);
  QCoreApplication::sendEvent(field, &e);
}

// Draws each shown line with its emoji runs in the colour font, aligned inside the contents rect
// as the label's alignment asks, each line centred vertically in one line spacing.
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
    // Twice the width keeps the layout from wrapping again; shownLines() has already fitted the
    // text.
    tl.setLineWidth(cr.width() * 2);
    layout.endLayout();
    const double w = tl.naturalTextWidth();
    const double x = right ? cr.right() - w : centre ? cr.left() + (cr.width() - w) / 2 : cr.left();
    layout.draw(&p, QPointF(x, y + (fm.lineSpacing() - tl.height()) / 2));
    y += fm.lineSpacing();
  }
}

namespace {

// The pointed tail under the bubble's middle; its colours come from the style sheet.
class Tail final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor edge MEMBER edge_)
  Q_PROPERTY(QColor fill MEMBER fill_)

 public:
  using QWidget::QWidget;

 protected:
  // A triangle from both top corners to the bottom middle, filled and outlined.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w / 2, h - 1);
    path.lineTo(w, 0);
    p.setPen(QPen(edge_, 2));
    p.setBrush(fill_);
    p.drawPath(path);
    // Covers the box border over the tail's base so the two read as one outline.
    p.fillRect(QRectF(2, 0, w - 4, 1.5), fill_);
  }

 private:
  // Defaults until the style sheet sets the edge and fill properties.
  QColor edge_{0x2b, 0x27, 0x30};
  QColor fill_{Qt::white};
};

}  // namespace

}  // namespace views

namespace {

constexpr int kBadgeOver = 8;  // the badge reaches this far past the box's top right
// The tail's fixed size; layoutBubble() uses it to centre the tail and to size the holder.
constexpr int kTailW = 14, kTailH = 8;

// Setting an unchanged class is skipped; otherwise unpolishing and polishing again makes
// style-sheet rules on the class apply.
void setClass(QWidget* w, const QString& cls) {
  if (w->property("class").toString() == cls) return;
  w->setProperty("class", cls);
  w->style()->unpolish(w);
  w->style()->polish(w);
  w->update();
}

// Unknown categories get the bell.
QString icon(const QString& category) {
  static const std::pair<const char*, const char*> kIcons[] = {
      {"chat", "💬"},   {"order", "📦"},   {"activity", "📅"},    {"risk", "⚠️"},
      {"health", "💚"}, {"contest", "🏆"}, {"social", "❤️"}, {"other", "🔔"}};
  for (const auto& [cat, ic] : kIcons)
    if (category == QLatin1String(cat)) return QString::fromUtf8(ic);
  return QStringLiteral("🔔");
}

}  // namespace

QFont viewFont(QFont base) {
  // Emoji come from the colour font before any other font's plain glyphs of them.
  base.setFamilies({QStringLiteral("Noto Sans CJK SC"), platform::emojiFamily(), base.family()});
  return base;
}

QString categoryIcon(const QString& category) { return icon(category); }

QFont emojiFont(QFont base) {
  // The colour emoji font first, for the icon label.
  base.setFamilies({platform::emojiFamily(), base.family()});
  return base;
}

const QStringList PetBubbles::kQuick = {QStringLiteral("好的"), QStringLiteral("马上回你"),
                                        QStringLiteral("晚点说"), QStringLiteral("👍")};

PetBubbles::PetBubbles(PetWindow& pet, PetPerch& perch, PetNotices& notices, ApiClient& api)
    : pet_(pet), perch_(perch), notices_(notices), api_(api), loop_(pet.loop()) {
  // Without a window no widgets are built and bubble_ stays null, which bubbleShown() and
  // setBubble() check.
  QWidget* win = pet_.window();
  if (!win) return;
  bubble_ = new QWidget(win);
  bubble_->setFont(viewFont(win->font()));
  bubble_->setObjectName(QStringLiteral("bubbleHolder"));
  bubble_->setAttribute(Qt::WA_TranslucentBackground);
  // The holder's filter turns presses and releases into clicks.
  bubble_->installEventFilter(this);
  box_ = new QFrame(bubble_);
  box_->setObjectName(QStringLiteral("bubble"));
  box_->setProperty("class", QStringLiteral("bubble"));
  // The box ignores the mouse, so clicks on it land on the holder and its filter.
  box_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(box_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  icon_ = new QLabel(box_);
  icon_->setObjectName(QStringLiteral("ico"));
  icon_->setAlignment(Qt::AlignCenter);
  icon_->setFixedSize(26, 26);
  icon_->setFont(emojiFont(icon_->font()));
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  auto* col = new QVBoxLayout;
  col->setSpacing(1);
  // Title and sub-line wrap once too: beside a button the bind hint's words would be cut off.
  title_ = new views::TextLine({}, box_, 2);
  title_->setObjectName(QStringLiteral("title"));
  sub_ = new views::TextLine({}, box_, 3);
  sub_->setObjectName(QStringLiteral("sub"));
  text_ = new views::TextLine({}, box_, 2);  // hints wrap once rather than lose their end
  text_->setObjectName(QStringLiteral("text"));
  col->addWidget(title_);
  col->addWidget(sub_);
  col->addWidget(text_);
  row->addLayout(col, 1);
  button_ = new QLabel(box_);
  button_->setObjectName(QStringLiteral("hintBtn"));
  button_->setTextFormat(Qt::PlainText);
  row->addWidget(button_, 0, Qt::AlignVCenter);
  tail_ = new views::Tail(bubble_);
  tail_->setObjectName(QStringLiteral("tail"));
  tail_->setFixedSize(kTailW, kTailH);
  // The badge sits on the holder, not in the box's layout, so it can overhang the box's corner.
  badge_ = new QLabel(bubble_);
  badge_->setObjectName(QStringLiteral("count"));
  badge_->setAlignment(Qt::AlignCenter);
  badge_->setTextFormat(Qt::PlainText);
  bubble_->hide();

  // Moving the window moves the bubble with it: it is fitted against the screen top again.
  connect(&pet_, &PetWindow::moved, this, [this] {
    if (bubbleShown()) fitBubble();
    if (cardShown()) placeCard();
  });
  // Picking the pet up closes the card.
  connect(&pet_, &PetWindow::modeChanged, this, [this](PetMode, PetMode to) {
    if (to == PetMode::held) hideCard();
  });
}

PetBubbles::~PetBubbles() {
  // Cancels the pending bubble timer so its callback cannot run after this object is gone, then
  // deletes the holder and the card.
  loop_.cancel(bubbleTimer_);
  delete bubble_;
  delete card_;
}

// An unset hook counts as false here, and as a no-op in hideUpdateSign().
bool PetBubbles::forcedUpdate() const {
  return questions_.forcedUpdate && questions_.forcedUpdate();
}
bool PetBubbles::updateSignShown() const {
  return questions_.updateSignShown && questions_.updateSignShown();
}
void PetBubbles::hideUpdateSign() {
  if (questions_.hideUpdateSign) questions_.hideUpdateSign();
}

// Reports the horizontal span of everything shown, from the smallest left to the largest right: a
// bubble at 40..200 and a card at 10..260 give (10, 260). The span is empty when nothing is shown.
void PetBubbles::changed() {
  std::optional<std::pair<double, double>> span;
  for (const QRectF& r : shownRects()) {
    span = span ? std::pair{std::min(span->first, r.left()), std::max(span->second, r.right())}
                : std::pair{r.left(), r.right()};
  }
  pet_.viewsShown(bubbleShown(), cardShown(), span);
  pet_.invalidate();
}

QWidget* PetBubbles::bubbleView() const { return bubble_; }
QString PetBubbles::bubbleClass() const {
  return box_ ? box_->property("class").toString() : QString();
}

bool PetBubbles::bubbleShown() const { return bubble_ && !bubble_->isHidden(); }

bool PetBubbles::smallBubbleShown() const {
  return bubbleShown() && bubbleClass().split(' ').contains(QStringLiteral("mini"));
}

// Only one bubble timer runs at a time: a new one cancels the old. The id is cleared before fn
// runs, so fn may set another timer or hide the bubble.
void PetBubbles::setBubbleTimer(qint64 ms, std::function<void()> fn) {
  loop_.cancel(bubbleTimer_);
  bubbleTimer_ = loop_.after(ms, [this, fn = std::move(fn)] {
    bubbleTimer_ = 0;
    fn();
  });
}

// kind_ is recorded even without a window. Each part shows only when its field in the look is
// non-empty; the badge needs a count above 1, and mini bubbles get tighter margins and spacing.
void PetBubbles::setBubble(Kind kind, const BubbleLook& look) {
  kind_ = kind;
  if (!bubble_) return;
  setClass(box_, look.cls);
  const bool mini = look.cls.split(' ').contains(QStringLiteral("mini"));
  icon_->setVisible(!look.icon.isEmpty());
  icon_->setText(look.icon);
  setClass(icon_, QStringLiteral("ico ") + look.iconCls);
  title_->setVisible(!look.title.isEmpty());
  title_->setLine(look.title);
  sub_->setVisible(!look.sub.isEmpty());
  sub_->setLine(look.sub);
  text_->setVisible(!look.text.isEmpty());
  text_->setLine(look.text);
  const bool dot = look.text == QStringLiteral("●");
  setClass(text_, dot ? QStringLiteral("dot") : QStringLiteral("text"));
  // The dot's glyph comes from a fallback font wider than the measured advance.
  text_->setAlignment(dot ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
  text_->setMinimumWidth(dot ? 16 : 0);
  button_->setVisible(!look.button.isEmpty());
  button_->setText(look.button);
  badge_->setVisible(look.count > 1);
  badge_->setText(QString::number(look.count));
  setClass(tail_, look.cls);
  box_->layout()->setContentsMargins(mini ? 8 : 10, mini ? 4 : 8, mini ? 8 : 10, mini ? 4 : 8);
  box_->layout()->setSpacing(mini ? 4 : 8);
  layoutBubble();
}

// Sizes the box from its polished hints, then places the tail, the badge and the holder around it.
void PetBubbles::layoutBubble() {
  box_->ensurePolished();
  for (QWidget* w : box_->findChildren<QWidget*>()) w->ensurePolished();
  box_->layout()->activate();
  const bool mini = bubbleClass().split(' ').contains(QStringLiteral("mini"));
  // The widget's hints, not the layout's: they count the style's border too.
  const int natural = std::max(box_->sizeHint().width(), box_->minimumSizeHint().width());
  // Mini bubbles may be narrower than BUBBLE_MIN_W; no bubble is wider than BUBBLE_MAX_W.
  const int w = std::clamp(natural, mini ? 0 : int(BUBBLE_MIN_W), int(BUBBLE_MAX_W));
  // Never below what the fonts need: a squeezed label would clip its glyphs.
  const int h = std::max(
      {box_->sizeHint().height(), box_->minimumSizeHint().height(), box_->heightForWidth(w)});
  box_->setGeometry(kBadgeOver, kBadgeOver, w, h);
  // The tail starts 2 pixels above the box's bottom, where its fill strip covers the box border.
  tail_->move(kBadgeOver + (w - kTailW) / 2, kBadgeOver + h - 2);
  badge_->ensurePolished();
  const QSize bs = badge_->sizeHint().expandedTo(QSize(18, 18));
  // The badge's right edge meets the holder's right edge: with w 120 and an 18-pixel badge, x = 8
  // + 120 - 18 + 8 = 118, ending at 136 = 120 + 2 * 8.
  badge_->setGeometry(kBadgeOver + w - bs.width() + kBadgeOver, 0, bs.width(), bs.height());
  bubble_->resize(w + 2 * kBadgeOver, kBadgeOver + h + kTailH);
}

// `want` is the gap from the client area's bottom to the box's bottom; fitBubble() may lower it to
// fit the screen.
void PetBubbles::bubbleAt(double want) {
  bubbleWant_ = want;
  bubbleBottom_ = want;
  fitBubble();
  // Fonts and styles may settle on the next turn; the fit runs again then.
  QPointer<QWidget> b(bubble_);
  loop_.after(0, [this, b] {
    if (b) fitBubble();
  });
}

// When a want is set, the bottom is lowered to `room` so the box's top, with the badge overhang
// when the badge shows, stays EDGE below the work area's top, and never goes below EDGE. The
// holder is centred horizontally, and observers hear only of an actual move.
void PetBubbles::fitBubble() {
  if (!bubble_) return;
  double bottom = bubbleBottom_;
  if (bubbleWant_ > 0) {
    const auto& s = pet_.state();
    const double top = box_->height() + kBadgeOver * (badge_->isVisible() ? 1 : 0);
    const double room = s.winY + pet_.clientH() - s.area.y - top - EDGE;
    bottom = std::max(EDGE, std::min(bubbleWant_, room));
  }
  bubbleBottom_ = bottom;
  const int x = int(std::round((pet_.clientW() - bubble_->width()) / 2));
  const int y = int(std::round(pet_.clientH() - bottom - kBadgeOver - box_->height()));
  if (bubble_->pos() != QPoint(x, y)) {
    bubble_->move(x, y);
    changed();
  }
}

// The timer and kind are cleared even when nothing is shown; changed() runs only if the bubble was
// visible.
void PetBubbles::hideBubble() {
  loop_.cancel(bubbleTimer_);
  bubbleTimer_ = 0;
  kind_ = Kind::none;
  if (bubbleShown()) {
    bubble_->hide();
    changed();
  }
}

void PetBubbles::showBubble(const std::vector<Notice>& entries) {
  // Nothing is shown while an update is forced; otherwise the update sign gives way to the
  // notices.
  if (entries.empty() || forcedUpdate()) return;
  hideUpdateSign();
  const notices::Summary sum = notices::summary(entries);
  BubbleLook look;
  look.cls = sum.high ? QStringLiteral("bubble high") : QStringLiteral("bubble");
  look.iconCls = QStringLiteral("cat-") + entries.front().category;
  look.icon = entries.size() == 1 ? icon(entries.front().category) : QStringLiteral("🔔");
  look.title = sum.title;
  look.sub = sum.sub;
  look.count = sum.count;
  setBubble(Kind::notice, look);
  // The position is set before the holder is shown.
  bubbleAt(pet_.boxH() + BUBBLE_GAP);
  bubble_ ? bubble_->show() : void();
  bubble_ ? bubble_->raise() : void();
  changed();
  const QString reaction = entries.size() == 1 && !entries.front().reaction.isEmpty()
                               ? entries.front().reaction
                               : QStringLiteral("hop");
  pet_.react(reaction);
  setBubbleTimer(notices::BUBBLE_MS, [this] { shrink(); });
}

// Keeps Kind::notice, so the dot still counts as the notice bubble.
void PetBubbles::shrink() {
  BubbleLook look;
  look.cls = QStringLiteral("bubble mini");
  look.text = QStringLiteral("●");
  setBubble(Kind::notice, look);
  fitBubble();
  changed();
}

void PetBubbles::showHeldBadge() {
  qint64 n = 0;
  // Each held or open entry counts as at least one, as in HeldBadge.
  for (const auto* list : {&notices_.queue().held, &notices_.queue().open})
    for (const Notice& e : *list) n += std::max<qint64>(1, e.count);
  if (n == 0 || updateSignShown()) return;
  // No timer: the badge stays until other content replaces or hides it.
  loop_.cancel(bubbleTimer_);
  bubbleTimer_ = 0;
  BubbleLook look;
  look.cls = QStringLiteral("bubble mini");
  look.icon = QStringLiteral("🔔");
  look.iconCls = QStringLiteral("bare");
  look.text = QString::number(n);
  setBubble(Kind::badge, look);
  bubbleAt(pet_.boxH() + BADGE_GAP);
  if (bubble_) {
    bubble_->show();
    bubble_->raise();
  }
  changed();
}

void PetBubbles::showHint(const QString& text, qint64 ms) {
  hideUpdateSign();
  BubbleLook look;
  look.cls = QStringLiteral("bubble mini");
  look.text = text;
  setBubble(Kind::hint, look);
  bubbleAt(pet_.boxH() + BUBBLE_GAP);
  if (bubble_) {
    bubble_->show();
    bubble_->raise();
  }
  changed();
  // With ms 0 any timer left from earlier content keeps running.
  if (ms > 0) setBubbleTimer(ms, [this] { hideBubble(); });
}

void PetBubbles::showBindHint(const QString& title, const QString& sub, const QString& button) {
  // The earlier timer is cancelled first, so a pending shrink or hide cannot remove the bind hint.
  loop_.cancel(bubbleTimer_);
  bubbleTimer_ = 0;
  BubbleLook look;
  look.cls = QStringLiteral("bubble");
  look.iconCls = QStringLiteral("cat-other");
  look.icon = QStringLiteral("🔑");
  look.title = title;
  look.sub = sub;
  look.button = button;
  setBubble(Kind::bind, look);
  bubbleAt(pet_.boxH() + BUBBLE_GAP);
  if (bubble_) {
    bubble_->show();
    bubble_->raise();
  }
  changed();
}

// Checked in order: another handler may take the click, then the update card, then the bind window
// for an unbound account, then a single pending chat, then the card.
void PetBubbles::bubbleClicked() {
  if (questions_.otherBubbleClick && questions_.otherBubbleClick()) return;
  if (updateSignShown() || forcedUpdate()) {
    if (questions_.openUpdateCard) questions_.openUpdateCard();
    return;
  }
  if (!pet_.state().bound) {
    pet_.native().openWindow(QStringLiteral("bind"));
    return;
  }
  const auto pending = notices_.pending();
  if (pending.size() == 1 && pending.front().category == QLatin1String("chat"))
    return showChat(pending.front());
  showCard(pending);
}

void PetBubbles::tapped() {
  // A tap toggles: an open card closes, otherwise the card opens with what is pending.
  if (cardShown()) return hideCard();
  showCard(notices_.pending());
}

std::vector<QRectF> PetBubbles::shownRects() const {
  std::vector<QRectF> out;
  if (bubbleShown()) {
    // The box, tail and badge are in holder coordinates and are moved by the holder's position;
    // the card's geometry is used as it is.
    QRect r = box_->geometry().united(tail_->geometry());
    if (badge_->isVisible()) r = r.united(badge_->geometry());
    out.push_back(QRectF(r.translated(bubble_->pos())));
  }
  if (cardShown()) out.push_back(QRectF(card_->geometry()));
  return out;
}

QString PetBubbles::timeText(double unixSeconds) {
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(unixSeconds * 1000));
  return t.toString(QStringLiteral("HH:mm"));
}

bool PetBubbles::officialWeb(const QString& url) {
  return url.startsWith(QString::fromUtf8(build::kSiteOrigin) + QLatin1Char('/'),
                        Qt::CaseSensitive);
}

bool PetBubbles::eventFilter(QObject* watched, QEvent* e) {
  if (watched == bubble_) {
    if (e->type() == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(e);
      // A release counts as a click only with the left button and inside the holder, so a press
      // that leaves the bubble before release does nothing.
      if (me->button() == Qt::LeftButton && bubble_->rect().contains(me->position().toPoint()))
        bubbleClicked();
      return true;
    }
    // Presses are consumed too, so neither half of a click reaches the widgets under the bubble.
    if (e->type() == QEvent::MouseButtonPress) return true;
    return false;
  }
  if (watched == reply_) {
    if (e->type() == QEvent::InputMethod) {
      composing_ = !static_cast<QInputMethodEvent*>(e)->preeditString().isEmpty();
    } else if (e->type() == QEvent::MouseButtonPress) {
      askFocus();
    } else if (e->type() == QEvent::KeyPress) {
      auto* ke = static_cast<QKeyEvent*>(e);
      // Enter sends only when no composition is in progress; while composing it goes to the input
      // method.
      if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && !composing_) {
        sendReply();
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, e);
}

}  // namespace kv

#include "pet_bubbles.moc"
