/*
 * Builds, sizes and places the guest tags as children of the window. render deletes the previous
 * tags and builds each new one as a Row (an avatar bubble or a name tag), measures its natural
 * width, lets adjacent name tags with the same bottom share the width, narrows each to its share,
 * centres it on centreX within its span, pushes overlapping pairs apart, and then moves and shows
 * them all. tags_ holds QPointers, so clear, giveWay, hitRects and shown pass over tags that have
 * already been destroyed. A click on a tag is emitted again as clicked with the guest index
 * captured when the tag was built.
 */
#include "ui/visitor-window/tags.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "ui/views/emoji.h"
#include "ui/views/text_line.h"
#include "ui/views/widget_helpers.h"

namespace kv::visitor {

VisitorTags::VisitorTags(QWidget* window, sprite::ImageLoader& images, double windowW)
    : window_(window), images_(images), windowW_(windowW) {}

VisitorTags::~VisitorTags() { clear(); }

void VisitorTags::clear() {
  // A tag already destroyed gives a null pointer here, and deleting null does nothing.
  for (const QPointer<QFrame>& t : tags_) delete t.data();
  tags_.clear();
}

namespace {

// Two widths that share `room`: each its own when both fit, else the smaller whole up to half
// and the other the rest.
std::pair<int, int> share(int a, int b, int room) {
  // Room 100: widths 30 and 90 give {30, 70}; widths 60 and 70, both over the half of 50, give
  // {50, 50}.
  if (a + b <= room) return {a, b};
  const int half = room / 2;
  if (a <= half) return {a, room - a};
  if (b <= half) return {room - b, b};
  return {half, room - half};
}

// The same for two tags that want `a` and `b` but show what matters in `ea` and `eb` (a name
// tag without the words between the names): the one wanting less stays whole while the other
// keeps what matters; else both keep what matters and share the rest; else as share.
std::pair<int, int> share(int a, int b, int ea, int eb, int room) {
  // Room 100, wants 40 and 80, needs 40 and 50: the first stays whole and the second gets 60.
  // Wants 70 and 80, needs 30 and 40: the first gets 30 + 15 = 45 and the second 55.
  if (a + b <= room) return {a, b};
  if (a <= b && a + eb <= room) return {a, room - a};
  if (b < a && b + ea <= room) return {room - b, b};
  if (ea + eb <= room) {
    const int wa = std::min(a, ea + (room - ea - eb) / 2);
    return {wa, std::min(b, room - wa)};
  }
  return share(ea, eb, room);
}

}  // namespace

void VisitorTags::render(const std::vector<TagSpec>& tags) {
  clear();
  if (!window_) return;
  // The width a tag may use once both side gaps are taken off.
  const int whole = int(windowW_) - 2 * SIDE_GAP;
  std::vector<int> wants, musts;
  std::vector<double> los, his;  // where each tag may lie
  for (const TagSpec& t : tags) {
    QFrame* f = t.avatar ? avatarBubble(t) : nameTag(t);
    f->ensurePolished();
    f->adjustSize();
    // Only an avatar bubble with a span is held to it; every other tag may use the whole window.
    const bool half = t.avatar && t.spanRight > 0;
    los.push_back((half ? t.spanLeft : 0) + SIDE_GAP);
    his.push_back((half ? t.spanRight : windowW_) - SIDE_GAP);
    // The natural width, capped at AVATAR_MAX_W and the span for a bubble and at the whole width
    // for a name tag.
    wants.push_back(std::min(
        f->width(), t.avatar ? std::min(AVATAR_MAX_W, int(his.back() - los.back())) : whole));
    const auto* words = f->findChild<views::TextLine*>(QStringLiteral("tagLine"));
    // Width without the words between the names; a bubble has no "tagLine", so its need equals its
    // want.
    musts.push_back(std::min(wants.back(), f->width() - (words ? words->sizeHint().width() : 0)));
    const int guest = t.guest;
    // Both builders return a Row, so this cast holds.
    connect(static_cast<views::Row*>(f), &views::Row::clicked, this,
            [this, guest] { emit clicked(guest); });
    tags_.emplace_back(f);
  }
  // Two name tags share the width side by side; a name tag over an avatar bubble has the whole
  // width to itself.
  std::vector<int> widths = wants;
  std::vector<int> pairedWith(tags.size(), -1);
  for (size_t i = 0; i + 1 < tags.size(); ++i) {
    if (tags[i].avatar || tags[i + 1].avatar || tags[i].bottom != tags[i + 1].bottom) continue;
    std::tie(widths[i], widths[i + 1]) =
        share(wants[i], wants[i + 1], musts[i], musts[i + 1], whole - TAG_GAP);
    pairedWith[i] = int(i + 1);
    pairedWith[i + 1] = int(i);
  }
  std::vector<double> xs(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    QFrame* f = tags_[i];
    if (tags[i].avatar) {
      f->setMaximumWidth(widths[i]);
      f->adjustSize();
    } else {
      fitNameTag(f, widths[i]);
    }
    // The width after fitting can differ from the share asked for, so placement uses what the tag
    // actually became.
    widths[i] = f->width();
    // Centred on centreX, then kept between los and his minus the width; when the tag is wider
    // than its span the left bound wins. Centre 10, width 60, lo 2: -20 becomes 2.
    xs[i] = std::max(los[i], std::min(tags[i].centreX - widths[i] / 2.0, his[i] - widths[i]));
  }
  for (size_t i = 0; i < tags.size(); ++i) {
    const int j = pairedWith[i];
    // Each pair is handled once, from its left member, and only when the two overlap or come
    // closer than TAG_GAP.
    if (j != int(i) + 1 || xs[i] + widths[i] + TAG_GAP <= xs[j]) continue;
    // Over each other: side by side around the middle of the two, inside the window.
    const double total = widths[i] + TAG_GAP + widths[j];
    // The midpoint between the left tag's left edge and the right tag's right edge.
    const double middle = (xs[i] + xs[j] + widths[j]) / 2;
    // When the pair is wider than the window the left side gap wins.
    xs[i] = std::max(double(SIDE_GAP), std::min(middle - total / 2, windowW_ - SIDE_GAP - total));
    xs[j] = xs[i] + widths[i] + TAG_GAP;
  }
  for (size_t i = 0; i < tags.size(); ++i) {
    QFrame* f = tags_[i];
    // Tags hang from their bottom, so their height grows upward.
    f->move(int(std::round(xs[i])), int(std::round(tags[i].bottom - f->height())));
    f->show();
    // Above the window's other children, so a tag is not covered by what it labels.
    f->raise();
  }
}

void VisitorTags::fitNameTag(QFrame* tag, int width) {
  auto* name = tag->findChild<views::TextLine*>(QStringLiteral("tagName"));
  auto* line = tag->findChild<views::TextLine*>(QStringLiteral("tagLine"));
  auto* nick = tag->findChild<views::TextLine*>(QStringLiteral("tagNick"));
  const int n = name->sizeHint().width(), l = line->sizeHint().width(),
            k = nick->sizeHint().width();
  // Borders, padding and spacing: what the tag needs beyond its texts.
  const int chrome = tag->sizeHint().width() - n - l - k;
  const int room = std::max(0, width - chrome);
  int nw = n, lw = l, kw = k;
  // Too wide: the words take whatever room the two names leave.
  if (n + l + k > room) {
    lw = room - n - k;
    // Less than a couple of characters of the words say nothing: they go.
    if (lw < 3 * line->minimumSizeHint().width()) {
      lw = 0;
      std::tie(nw, kw) = share(n, k, room);
    }
  }
  line->setVisible(lw > 0);
  // Without the words the dot follows the name at the name's own gap.
  if (lw <= 0) {
    nick->setContentsMargins(0, 0, 0, 0);
    // Only a nickname kept whole was measured with its NICK_GAP margin, now removed; a shared one
    // keeps its share.
    if (kw == k) kw -= NICK_GAP;
  }
  // A negative share becomes zero.
  name->setFixedWidth(std::max(0, nw));
  line->setFixedWidth(std::max(0, lw));
  nick->setFixedWidth(std::max(0, kw));
  // Without invalidating, adjustSize could use the old layout's size hints instead of the new
  // fixed widths.
  tag->layout()->invalidate();
  tag->adjustSize();
}

QFrame* VisitorTags::avatarBubble(const TagSpec& t) {
  auto* f = new views::Row(window_);
  views::setClass(f, QStringLiteral("vtag avatar"));
  f->setCursor(Qt::PointingHandCursor);
  auto* h = new QHBoxLayout(f);
  h->setContentsMargins(6, 5, 10, 5);
  h->setSpacing(6);
  // A placeholder glyph in the emoji font; loadAvatar replaces it when an image arrives.
  QLabel* pic = views::label(f, QStringLiteral("👤"), {}, QStringLiteral("avatar"));
  pic->setFont(views::emojiFont(pic->font()));
  pic->setAlignment(Qt::AlignCenter);
  pic->setFixedSize(AVATAR_PX, AVATAR_PX);
  h->addWidget(pic);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* nick = new views::TextLine(t.name, f);
  nick->setObjectName(QStringLiteral("nick"));
  auto* line = new views::TextLine(t.line, f);
  line->setObjectName(QStringLiteral("vline"));
  texts->addWidget(nick);
  texts->addWidget(line);
  h->addLayout(texts, 1);
  // Without a URL the placeholder is kept.
  if (!t.avatarUrl.isEmpty()) loadAvatar(pic, t.avatarUrl);
  return f;
}

QFrame* VisitorTags::nameTag(const TagSpec& t) {
  auto* f = new views::Row(window_);
  views::setClass(f, QStringLiteral("vtag"));
  f->setCursor(Qt::PointingHandCursor);
  auto* h = new QHBoxLayout(f);
  h->setContentsMargins(9, 2, 9, 2);
  h->setSpacing(0);
  auto* name = new views::TextLine(t.name, f);
  name->setObjectName(QStringLiteral("tagName"));
  // The 4 px right margin is part of the name's size hint, so fitNameTag counts it with the name.
  name->setContentsMargins(0, 0, 4, 0);
  auto* line = new views::TextLine(t.line, f);
  line->setObjectName(QStringLiteral("tagLine"));
  auto* nick = new views::TextLine(QStringLiteral("· ") + t.nick, f);
  nick->setObjectName(QStringLiteral("tagNick"));
  // fitNameTag removes this margin when the words are hidden.
  nick->setContentsMargins(NICK_GAP, 0, 0, 0);
  h->addWidget(name);
  h->addWidget(line);
  h->addWidget(nick);
  return f;
}

void VisitorTags::loadAvatar(QLabel* pic, const QString& url) {
  // The loader may answer after the tag is deleted; the QPointer then reads null and the callback
  // does nothing.
  QPointer<QLabel> target(pic);
  images_.loadImage(url, pic, [target](const sprite::ImageResult& r) {
    if (!target || !r.ok() || r.image.isNull()) return;  // the placeholder stays
    const qreal dpr = std::max<qreal>(1, target->devicePixelRatioF());
    // Device pixels, so the picture stays sharp: 30 px at a ratio of 1.5 is 45.
    const int px = int(std::ceil(AVATAR_PX * dpr));
    QImage round(px, px, QImage::Format_ARGB32_Premultiplied);
    round.fill(Qt::transparent);
    {
      QPainter p(&round);
      p.setRenderHint(QPainter::Antialiasing);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      QPainterPath clip;
      clip.addEllipse(QRectF(0, 0, px, px));
      p.setClipPath(clip);
      // Scaling by expanding fills the whole square; centring it and clipping to the circle crops
      // whatever overflows.
      const QImage scaled = sprite::expandPixelArt(r.image).scaled(
          px, px, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
      p.drawImage((px - scaled.width()) / 2, (px - scaled.height()) / 2, scaled);
    }
    QPixmap pm = QPixmap::fromImage(round);
    // With the ratio set the pixmap takes 30 logical pixels whatever its device size.
    pm.setDevicePixelRatio(dpr);
    // The placeholder text goes, and the "pic" class lets the style sheet style the picture
    // instead of the glyph.
    target->setText({});
    views::setClass(target, QStringLiteral("pic"));
    target->setPixmap(pm);
  });
}

void VisitorTags::giveWay(const std::vector<QRectF>& keepOff) {
  for (const QPointer<QFrame>& t : tags_) {
    if (!t) continue;
    const QRectF at(t->geometry());
    const bool over = std::any_of(keepOff.begin(), keepOff.end(),
                                  [&](const QRectF& r) { return r.intersects(at); });
    // Visibility changes only when it must, so a tag not being moved on or off sees no show or
    // hide events.
    if (t->isHidden() != over) t->setVisible(!over);
  }
}

std::vector<QRectF> VisitorTags::hitRects() const {
  std::vector<QRectF> out;
  for (const QPointer<QFrame>& t : tags_)
    if (t && t->isVisibleTo(window_) && t->width() > 0) out.push_back(QRectF(t->geometry()));
  return out;
}

std::vector<QFrame*> VisitorTags::shown() const {
  std::vector<QFrame*> out;
  for (const QPointer<QFrame>& t : tags_)
    if (t) out.push_back(t.data());
  return out;
}

}  // namespace kv::visitor
