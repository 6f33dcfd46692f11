#include "ui/visitor-window/tags.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/views/emoji.h"
#include "ui/views/text_line.h"
#include "ui/views/widget_helpers.h"

namespace kv::visitor {

VisitorTags::VisitorTags(QWidget* window, sprite::ImageLoader& images, double windowW)
    : window_(window), images_(images), windowW_(windowW) {}

VisitorTags::~VisitorTags() { clear(); }

void VisitorTags::clear() {
  for (const QPointer<QFrame>& t : tags_) delete t.data();
  tags_.clear();
}

void VisitorTags::render(const std::vector<TagSpec>& tags) {
  clear();
  if (!window_) return;
  for (const TagSpec& t : tags) {
    const double left = t.spanLeft, right = t.spanRight > 0 ? t.spanRight : windowW_;
    QFrame* f = t.avatar ? avatarBubble(t) : nameTag(t);
    const int room = int(right - left) - 2 * SIDE_GAP;
    f->setMaximumWidth(t.avatar ? std::min(AVATAR_MAX_W, room) : room);
    f->ensurePolished();
    f->adjustSize();
    const int w = f->width();
    const double lo = left + SIDE_GAP, hi = right - SIDE_GAP - w;
    const double x = std::max(lo, std::min(t.centreX - w / 2.0, hi));
    f->move(int(std::round(x)), int(std::round(t.bottom - f->height())));
    const int guest = t.guest;
    connect(static_cast<views::Row*>(f), &views::Row::clicked, this,
            [this, guest] { emit clicked(guest); });
    f->show();
    f->raise();
    tags_.emplace_back(f);
  }
}

QFrame* VisitorTags::avatarBubble(const TagSpec& t) {
  auto* f = new views::Row(window_);
  views::setClass(f, QStringLiteral("vtag avatar"));
  f->setCursor(Qt::PointingHandCursor);
  auto* h = new QHBoxLayout(f);
  h->setContentsMargins(6, 5, 10, 5);
  h->setSpacing(6);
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
  if (!t.avatarUrl.isEmpty()) loadAvatar(pic, t.avatarUrl);
  return f;
}

QFrame* VisitorTags::nameTag(const TagSpec& t) {
  auto* f = new views::Row(window_);
  views::setClass(f, QStringLiteral("vtag"));
  f->setCursor(Qt::PointingHandCursor);
  auto* h = new QHBoxLayout(f);
  h->setContentsMargins(9, 2, 9, 2);
  h->setSpacing(4);
  auto* name = new views::TextLine(t.name, f);
  name->setObjectName(QStringLiteral("tagName"));
  auto* line = new views::TextLine(t.line, f);
  line->setObjectName(QStringLiteral("tagLine"));
  h->addWidget(name);
  h->addWidget(line, 1);
  return f;
}

void VisitorTags::loadAvatar(QLabel* pic, const QString& url) {
  QPointer<QLabel> target(pic);
  images_.loadImage(url, pic, [target](const sprite::ImageResult& r) {
    if (!target || !r.ok() || r.image.isNull()) return;  // the placeholder stays
    const qreal dpr = std::max<qreal>(1, target->devicePixelRatioF());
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
      const QImage scaled = sprite::expandPixelArt(r.image).scaled(
          px, px, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
      p.drawImage((px - scaled.width()) / 2, (px - scaled.height()) / 2, scaled);
    }
    QPixmap pm = QPixmap::fromImage(round);
    pm.setDevicePixelRatio(dpr);
    target->setText({});
    views::setClass(target, QStringLiteral("pic"));
    target->setPixmap(pm);
  });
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
