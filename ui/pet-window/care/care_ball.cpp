// The fetch game: the throw, the chase, the way back towards the pointer, and the ball drawn
// over the pet.
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/pet-window/care/pet_care.h"

namespace kv {

namespace {
constexpr double kOutline = 1.5;
const QColor kBallFill(0xe8, 0x55, 0x3f);
const QColor kBallEdge(0x2b, 0x27, 0x30);
}  // namespace

double PetCare::reachLo() const { return pet_.minX() + pet_.boxX() + pet_.boxW() / 2; }

double PetCare::reachHi() const { return pet_.maxX() + pet_.boxX() + pet_.boxW() / 2; }

double PetCare::centreX() const { return pet_.state().winX + pet_.boxX() + pet_.boxW() / 2; }

void PetCare::throwBall() {
  if (!canPlay() || asleep()) {
    hint(QStringLiteral("它在睡觉，等醒了再玩"), ASLEEP_MS);
    return;
  }
  touched();
  if (care::tired(ballPlays_, loop_.wallMs())) {
    hint(QStringLiteral("玩累了，歇会儿再来"), TIRED_MS);
    pet_.rest();
    return;
  }
  const care::Throw t = care::throwBall(centreX(), pet_.actor().dir(), pet_.boxW(), reachLo(),
                                        reachHi(), loop_.nowMs());
  pet_.face(t.dir);
  ball_ = t.ball;
  ++ballSerial_;
  pet_.startFetch();
  ballMoved();
}

void PetCare::fetchStep(qint64 now) {
  if (!ball_ || now - ball_->at > care::FETCH_TIMEOUT_MS) {
    dropBall();
    pet_.startIdle();
    return;
  }
  const double lo = reachLo(), hi = reachHi(), cx = centreX();
  care::Ball& b = *ball_;
  if (!b.carried) {
    if (care::rollBall(b, lo, hi, cx)) {
      pickReturn();
    } else {
      pet_.runToward(b.x, care::RUN_SPEED);
    }
  } else if (b.back) {
    if (std::abs(*b.back - cx) < care::RETURN_GAP) {
      dropBall();
      ballPlays_.push_back(loop_.wallMs());
      pet_.react(QStringLiteral("happy"));
      doAct(QStringLiteral("play"));
      return;
    }
    pet_.runToward(*b.back, care::CARRY_SPEED);
  }
  // Carried with no target yet: the pet waits in place for the pointer's answer.
  ballMoved();
}

void PetCare::pickReturn() {
  const double behind = centreX() - pet_.actor().dir() * care::BEHIND;
  const quint64 serial = ballSerial_;
  QPointer<PetCare> self(this);
  pet_.native().petCursor([self, serial, behind](const Result<PointXY>& r) {
    if (!self || !self->ball_ || serial != self->ballSerial_) return;
    // On another monitor or out of range: back to where it picked the ball up, behind it.
    double target = behind;
    if (r.ok && r.value && std::isfinite(r.value->x)) target = self->pet_.windowX() + r.value->x;
    const double lo = self->reachLo(), hi = self->reachHi();
    self->ball_->back = std::max(lo, std::min(target, hi));
  });
}

void PetCare::dropBall() {
  ball_.reset();
  ballMoved();
}

QRect PetCare::ballRect() const {
  if (!ball_) return {};
  const actor::BoxGeometry b = pet_.box();
  const std::optional<QPointF> at =
      care::ballInWindow(*ball_, care::PetBox{b.x, b.y, b.w, b.h}, pet_.state().winX,
                         pet_.actor().dir(), pet_.unit(), pet_.clientW());
  if (!at) return {};
  const double r = care::BALL_RADIUS * pet_.unit() + kOutline + 1;
  return QRectF(at->x() - r, at->y() - r, 2 * r, 2 * r).toAlignedRect();
}

// Only the ball's old and new place are painted again; a resting pet without a ball paints
// nothing for it.
void PetCare::ballMoved() {
  const QRect now = ballRect();
  if (now == ballShown_) return;
  pet_.overlayChanged(now.united(ballShown_));
  ballShown_ = now;
}

void PetCare::paintOver(QPainter& p) const {
  if (!ball_) return;
  const actor::BoxGeometry b = pet_.box();
  const std::optional<QPointF> at =
      care::ballInWindow(*ball_, care::PetBox{b.x, b.y, b.w, b.h}, pet_.state().winX,
                         pet_.actor().dir(), pet_.unit(), pet_.clientW());
  if (!at) return;
  const double r = care::BALL_RADIUS * pet_.unit();
  const double dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
  if (ballPicture_.isNull() || r != ballPictureR_ || dpr != ballPictureDpr_) {
    // Outlined and antialiased, the ball is costly to draw; it is drawn once into a picture
    // whose middle is a pixel corner, placed on whole device pixels each frame.
    const int side = 2 * int(std::ceil((r + kOutline) * dpr + 1));
    ballPicture_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    ballPicture_.setDevicePixelRatio(dpr);
    ballPicture_.fill(Qt::transparent);
    QPainter bp(&ballPicture_);
    const QPointF mid(side / 2 / dpr, side / 2 / dpr);
    bp.setRenderHint(QPainter::Antialiasing);
    bp.setPen(QPen(kBallEdge, kOutline));
    bp.setBrush(kBallFill);
    bp.drawEllipse(mid, r, r);
    // The seam: a white arc of 0.62 radius from -0.6 to 0.9 radians (angles counted clockwise
    // on screen, as the y axis points down).
    const double sr = 0.62 * r;
    const QRectF arc(mid.x() - sr, mid.y() - sr, 2 * sr, 2 * sr);
    constexpr double kDeg = 180.0 / std::numbers::pi;
    const int start = int(std::lround(0.6 * kDeg * 16));  // Qt: counter-clockwise, 1/16 degree
    const int span = int(std::lround(-1.5 * kDeg * 16));  // from -0.6 to 0.9 rad clockwise
    bp.setPen(QPen(Qt::white, 1));
    bp.setBrush(Qt::NoBrush);
    bp.drawArc(arc, start, span);
    ballPictureR_ = r;
    ballPictureDpr_ = dpr;
  }
  const double half = ballPicture_.width() / 2 / dpr;
  p.drawImage(
      QPointF(std::round((at->x() - half) * dpr) / dpr, std::round((at->y() - half) * dpr) / dpr),
      ballPicture_);
}

}  // namespace kv
