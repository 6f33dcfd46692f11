/*
 * Draws and animates an on/off switch. A click goes through nextCheckState, which flips the
 * checked state and the class names at once and then asks the shared Loop for frames; each slide
 * call moves knob_ from from_ toward its end over kSlideMs and asks for another frame until it
 * arrives. setOn goes through settle instead, which cancels any pending frame and puts the knob at
 * its end. paintEvent reads only knob_, so a knob half-way across is drawn over a half-blended
 * track. The destructor cancels the pending frame so that no frame callback runs on a destroyed
 * switch.
 */
#include "ui/views/switch.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/views/widget_helpers.h"

namespace kv::views {

namespace {
const QColor kOff(0xd6, 0xda, 0xd5);
const QColor kOn(0x4a, 0x93, 0x65);
// With a 21 px height and a 17 px knob this is 2 px of track around the knob.
constexpr double kInset = (Switch::kHeight - Switch::kKnob) / 2.0;

// Blends each channel linearly: t 0 gives a, t 1 gives b, 0.5 the midpoint; alpha stays opaque, so
// the disabled fade is applied afterwards.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
}
}  // namespace

Switch::Switch(QWidget* parent, Loop& loop, const QString& name)
    : QAbstractButton(parent), loop_(loop) {
  setCheckable(true);
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  if (!name.isEmpty()) setObjectName(name);
  setClass(this, QStringLiteral("sw"));
}

Switch::~Switch() { loop_.cancel(frame_); }

void Switch::setOn(bool on) {
  setChecked(on);
  settle();
}

void Switch::settle() {
  // Clearing frame_ makes sliding() report false from here on.
  loop_.cancel(frame_);
  frame_ = 0;
  knob_ = isChecked() ? 1 : 0;
  setClass(this, isChecked() ? QStringLiteral("sw on") : QStringLiteral("sw"));
  update();
}

void Switch::nextCheckState() {
  // A click: the state flips now (and is reported by clicked), the knob follows over 150 ms
  // from wherever it is, so a second click mid-way turns it round smoothly.
  setChecked(!isChecked());
  setClass(this, isChecked() ? QStringLiteral("sw on") : QStringLiteral("sw"));
  from_ = knob_;
  start_ = loop_.nowMs();
  // Only one frame chain may run, or two slides would fight over knob_.
  loop_.cancel(frame_);
  frame_ = loop_.nextFrame([this](qint64 now) { slide(now); });
}

void Switch::slide(qint64 now) {
  // This frame has fired; frame_ is set again only if another one is needed.
  frame_ = 0;
  const double target = isChecked() ? 1 : 0;
  // 75 ms after a click from the left t is 0.5 and knob_ 0.5; the clamp keeps a late frame from
  // overshooting past the end.
  const double t = std::clamp(double(now - start_) / kSlideMs, 0.0, 1.0);
  knob_ = from_ + (target - from_) * t;
  update();
  if (t < 1) frame_ = loop_.nextFrame([this](qint64 n) { slide(n); });
}

void Switch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor track = mix(kOff, kOn, knob_);
  if (!isEnabled()) track.setAlphaF(0.45f);
  QPainterPath pill;
  pill.addRoundedRect(QRectF(0, 0, kWidth, kHeight), kHeight / 2.0, kHeight / 2.0);
  p.fillPath(pill, track);
  // 36 - 17 - 4 = 15 px: the knob's left edge moves from 2 to 17.
  const double travel = kWidth - kKnob - 2 * kInset;
  const QRectF knob(kInset + travel * knob_, kInset, kKnob, kKnob);
  p.setPen(QPen(QColor(0, 0, 0, 28), 0.8));
  p.setBrush(Qt::white);
  p.drawEllipse(knob);
  if (hasFocus()) {
    // On the green track blue alone is faint: a white line inside sets it off.
    paintFocusRing(p, QRectF(rect()), kHeight / 2.0 - 1);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    // The ring covers the outer 2 px; this 1 px white line at 2.5 sits just inside it.
    p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), kHeight / 2.0 - 2.5,
                      kHeight / 2.0 - 2.5);
  }
}

void Switch::keyPressEvent(QKeyEvent* e) {
  // Enter flips it as Space does.
  if (isPressKey(e)) return click();
  QAbstractButton::keyPressEvent(e);
}

}  // namespace kv::views
