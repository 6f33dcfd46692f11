#include "ui/pet-window/bubble_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/views/emoji.h"
#include "ui/views/text_line.h"
#include "ui/views/widget_helpers.h"

namespace kv {

namespace {

constexpr int kBadgeOver = 8;  // the badge reaches this far past the box's top right
constexpr int kTailW = 14, kTailH = 8;
constexpr int kPostW = 4, kPostH = 12;  // a sign's stick, straight down from the box
constexpr int kCorner = 12;             // the box's rounded corners, which the tail keeps off

bool isSign(const QStringList& classes) {
  return classes.contains(QStringLiteral("sign")) || classes.contains(QStringLiteral("sign-mini"));
}

// The pointed tail under the bubble's middle; its colours come from the style sheet.
class Tail final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor edge MEMBER edge_)
  Q_PROPERTY(QColor fill MEMBER fill_)

 public:
  using QWidget::QWidget;
  // A sign's stick instead of the pointed tail.
  void setPost(bool post) {
    post_ = post;
    update();
  }
  bool post() const { return post_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (post_) {
      p.fillRect(rect(), edge_);
      return;
    }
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
  QColor edge_{0x2b, 0x27, 0x30};
  QColor fill_{Qt::white};
  bool post_ = false;
};

}  // namespace

BubbleView::BubbleView(QWidget* window) : QWidget(window) {
  setFont(views::viewFont(window->font()));
  setObjectName(QStringLiteral("bubbleHolder"));
  setAttribute(Qt::WA_TranslucentBackground);
  box_ = new QFrame(this);
  box_->setObjectName(QStringLiteral("bubble"));
  box_->setProperty("class", QStringLiteral("bubble"));
  box_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(box_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  icon_ = new QLabel(box_);
  icon_->setObjectName(QStringLiteral("ico"));
  icon_->setAlignment(Qt::AlignCenter);
  icon_->setFixedSize(26, 26);
  icon_->setFont(views::emojiFont(icon_->font()));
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
  tail_ = new Tail(this);
  tail_->setObjectName(QStringLiteral("tail"));
  tail_->setFixedSize(kTailW, kTailH);
  badge_ = new QLabel(this);
  badge_->setObjectName(QStringLiteral("count"));
  badge_->setAlignment(Qt::AlignCenter);
  badge_->setTextFormat(Qt::PlainText);
  hide();
}

QString BubbleView::cls() const { return box_->property("class").toString(); }

bool BubbleView::small() const { return views::classesOf(box_).contains(QStringLiteral("mini")); }

int BubbleView::boxY() const { return kBadgeOver; }

int BubbleView::badgeReach() const { return badge_->isVisible() ? kBadgeOver : 0; }

int BubbleView::boxHeight() const { return box_->height(); }

void BubbleView::setLook(const BubbleLook& look) {
  views::setClass(box_, look.cls);
  const bool mini = small();
  icon_->setVisible(!look.icon.isEmpty());
  icon_->setText(look.icon);
  views::setClass(icon_, QStringLiteral("ico ") + look.iconCls);
  title_->setVisible(!look.title.isEmpty());
  title_->setLine(look.title);
  sub_->setVisible(!look.sub.isEmpty());
  sub_->setLine(look.sub);
  text_->setVisible(!look.text.isEmpty());
  text_->setLine(look.text);
  const bool dot = look.text == QStringLiteral("●");
  views::setClass(text_, dot ? QStringLiteral("dot") : QStringLiteral("text"));
  // The dot's glyph comes from a fallback font wider than the measured advance.
  text_->setAlignment(dot ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
  text_->setMinimumWidth(dot ? 16 : 0);
  button_->setVisible(!look.button.isEmpty());
  button_->setText(look.button);
  badge_->setVisible(look.count >= std::max<qint64>(1, look.badgeFrom));
  badge_->setText(QString::number(look.count));
  views::setClass(tail_, look.cls);
  minW_ = look.minW;
  maxW_ = look.maxW;
  // A sign: centred lines, the title in its own colour, on a stick.
  const bool sign = isSign(views::classesOf(box_));
  const Qt::Alignment line = sign ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
  title_->setAlignment(line);
  sub_->setAlignment(line);
  if (!dot) text_->setAlignment(line);
  views::setClass(title_, sign ? QStringLiteral("sign") : QString());
  static_cast<Tail*>(tail_)->setPost(sign);
  tail_->setFixedSize(sign ? kPostW : kTailW, sign ? kPostH : kTailH);
  box_->layout()->setContentsMargins(mini ? 8 : 10, mini ? 4 : 8, mini ? 8 : 10, mini ? 4 : 8);
  box_->layout()->setSpacing(mini ? 4 : 8);
  layoutParts();
}

void BubbleView::layoutParts() {
  box_->ensurePolished();
  for (QWidget* w : box_->findChildren<QWidget*>()) w->ensurePolished();
  box_->layout()->activate();
  // The widget's hints, not the layout's: they count the style's border too.
  const int natural = std::max(box_->sizeHint().width(), box_->minimumSizeHint().width());
  const int lo = minW_ > 0 ? minW_ : small() ? 0 : int(MIN_W);
  const int w = std::clamp(natural, lo, std::max(lo, maxW_ > 0 ? maxW_ : int(MAX_W)));
  // Never below what the fonts need: a squeezed label would clip its glyphs.
  const int h = std::max(
      {box_->sizeHint().height(), box_->minimumSizeHint().height(), box_->heightForWidth(w)});
  box_->setGeometry(kBadgeOver, kBadgeOver, w, h);
  // The pointed tail overlaps the box's border to read as one outline; the stick hangs below.
  const bool post = static_cast<Tail*>(tail_)->post();
  const int reach = std::max(0, (w - tail_->width()) / 2 - kCorner);
  tail_->move(kBadgeOver + (w - tail_->width()) / 2 + std::clamp(tailShift_, -reach, reach),
              kBadgeOver + h - (post ? 0 : 2));
  badge_->ensurePolished();
  const QSize bs = badge_->sizeHint().expandedTo(QSize(18, 18));
  badge_->setGeometry(kBadgeOver + w - bs.width() + kBadgeOver, 0, bs.width(), bs.height());
  resize(w + 2 * kBadgeOver, kBadgeOver + h + (post ? kPostH : kTailH));
}

void BubbleView::setTailShift(int dx) {
  if (dx == tailShift_) return;
  tailShift_ = dx;
  layoutParts();
}

QRectF BubbleView::shownRect() const {
  QRect r = box_->geometry().united(tail_->geometry());
  if (badge_->isVisible()) r = r.united(badge_->geometry());
  return QRectF(r.translated(pos()));
}

void BubbleView::mousePressEvent(QMouseEvent* e) { e->accept(); }

void BubbleView::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  const QPoint at = e->position().toPoint();
  // A few pixels around the small button still count as the button.
  clickOnButton_ = !button_->isHidden() &&
                   button_->geometry().translated(box_->pos()).adjusted(-4, -4, 4, 4).contains(at);
  if (e->button() == Qt::LeftButton && rect().contains(at)) emit clicked();
}

}  // namespace kv

#include "bubble_view.moc"
