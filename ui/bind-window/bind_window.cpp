/*
 * Runs the QR binding window: it builds five stacked sections (wait, scanned, done, expired,
 * error), asks the client for a bind ticket, has the native side render its QR code, then polls
 * the ticket on a timer until the phone confirms, cancels or the code runs out. show() keeps
 * exactly one section visible. Every asynchronous callback holds a weak reference to alive_ and,
 * for binding steps, the generation gen_; stopPolling bumps gen_, so answers belonging to an
 * abandoned ticket are dropped. The window can be built after start(): a token found before
 * building is remembered in doneWhenBuilt_ and shown by ensureBuilt. A revocation event restarts
 * binding with the service's reason above the sections.
 */
#include "ui/bind-window/bind_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "buildconfig.h"
#include "common/bridge_names.h"
#include "ui/style/style.h"
#include "ui/views/plain_text.h"
#include "ui/views/widget_helpers.h"

namespace kv {

namespace {

// Shown when saving the confirmed token fails, so the user knows that "retry" means scanning
// again.
const QString kStoreRefused =
    QStringLiteral("系统钥匙串没有允许保存绑定信息。点“重试”再扫一次，系统弹窗时点“始终允许”");

// Longest texts from the service shown as they are; longer ones end in "…" so a wild value
// cannot push the sections out of the fixed-size window.
constexpr int kReasonChars = 40;
constexpr int kMessageChars = 120;
// Used for the nickname in the scanned veil and in the done line.
constexpr int kNameChars = 24;
constexpr int kMargin = 12;
// Width budget of the one-line done text: a 360-pixel page less the left and right margins, 336
// pixels.
constexpr int kLineWidth = 360 - 2 * kMargin;

// Service texts in labels that wrap: long unbroken runs get break opportunities.
QString shown(const QString& text, int maxChars) {
  return views::plainText(text, maxChars, views::Breaks::inLongRuns);
}

QVBoxLayout* column(QWidget* w) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  // Top only: texts take the full width and centre themselves, so they wrap at the window's
  // width rather than at their own preferred one.
  l->setAlignment(Qt::AlignTop);
  return l;
}

// Rounds to the nearest second and clamps at zero: 61500 ms gives "1:02 后失效", and any negative
// time gives "0:00 后失效".
QString countdownText(qint64 leftMs) {
  const qint64 secs = std::max<qint64>(0, std::llround(double(leftMs) / 1000.0));
  return QStringLiteral("%1:%2 后失效").arg(secs / 60).arg(secs % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// A non-finite interval falls back to kMinPollSeconds; every value is clamped to [kMinPollSeconds,
// kMaxPollSeconds] and then turned into milliseconds, so the service cannot make the window poll
// too fast or stall.
qint64 BindWindow::pollIntervalMs(double seconds) {
  const double s = std::isfinite(seconds) ? seconds : kMinPollSeconds;
  return std::llround(std::clamp(s, double(kMinPollSeconds), double(kMaxPollSeconds)) * 1000);
}

QrBox::QrBox(QWidget* parent, qreal opacity) : QWidget(parent), opacity_(opacity) {
  setFixedSize(BindWindow::kQrBox, BindWindow::kQrBox);
}

// Drops the cached image so that the next paint renders the new picture.
void QrBox::setPicture(std::optional<QrPicture> pic) {
  pic_ = std::move(pic);
  cache_ = QImage();
  update();
}

// The rounded white frame is always drawn; the code appears only with a picture. The image is
// rendered at the box size less 10 pixels of padding on each side, and rendered again when the
// device pixel ratio changes, as when the window moves to another screen.
void QrBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(frame, Qt::white);
  p.setPen(QPen(QColor(0xe6, 0xe3, 0xda), 1));
  p.drawPath(frame);
  if (!pic_) return;
  const int inner = width() - 2 * 10;
  const qreal dpr = devicePixelRatioF();
  if (cache_.isNull() || !qFuzzyCompare(cache_.devicePixelRatio(), dpr))
    cache_ = renderQr(*pic_, inner, dpr);
  p.setRenderHint(QPainter::Antialiasing, false);
  // The scanned section's box uses 0.15, leaving a faded code under its veil text.
  p.setOpacity(opacity_);
  p.drawImage(QPoint(10, 10), cache_);
}

// Listens before anything starts. The callbacks check the weak reference so that events arriving
// after destruction do nothing. Without Start::Now, building and starting wait for the first shown
// event.
BindWindow::BindWindow(QWidget* window, Native& native, Loop& loop, Rand rand, Start when)
    : window_(window), native_(native), loop_(loop), client_(native, loop, std::move(rand)) {
  std::weak_ptr<bool> alive = alive_;
  native_.listen(event::kBindWindowShown, this, [this, alive](const QJsonValue&) {
    if (!alive.expired()) onShown();
  });
  native_.listen(event::kSessionRevoked, this, [this, alive](const QJsonValue& payload) {
    if (!alive.expired()) onRevoked(payload);
  });
  if (when == Start::Now) {
    ensureBuilt();
    start();
  }
}

// The timer callbacks capture only `this`, so a pending one must be cancelled here or it would run
// on a destroyed window.
BindWindow::~BindWindow() { loop_.cancel(timer_); }

void BindWindow::build() {
  QWidget* root =
      views::pageRoot(window_, owned_, style::bindWindowStyleSheet(), QStringLiteral("bind"));
  auto* page = new QVBoxLayout(root);
  page->setContentsMargins(kMargin, 14, kMargin, 14);
  page->setSpacing(10);

  reason_ = views::wrappedLabel(root, {}, QStringLiteral("reason"), QStringLiteral("reason"));
  reason_->hide();
  page->addWidget(reason_);

  // Wait.
  auto* wait = new QWidget(root);
  {
    auto* l = column(wait);
    l->addWidget(
        views::wrappedLabel(wait, QStringLiteral("把你的电子宠物接到电脑上"), QStringLiteral("h")));
    l->addWidget(views::wrappedLabel(
        wait, QStringLiteral("打开 Kivomi App，用扫一扫扫描下方二维码"), QStringLiteral("line")));
    l->addWidget(views::wrappedLabel(
        wait, QStringLiteral("绑定后，桌面上这只柴柴会换成你在奇沃米养的宠物，装扮和状态都同步"),
        QStringLiteral("small")));
    // qr_ and qr2_ always get the same picture, so the scanned section shows the code the phone
    // has just read.
    qr_ = new QrBox(wait);
    qr_->setObjectName(QStringLiteral("qr"));
    views::setClass(qr_, QStringLiteral("qr"));
    l->addWidget(qr_, 0, Qt::AlignHCenter);
    left_ = views::wrappedLabel(wait, QStringLiteral("2:00 后失效"), QStringLiteral("left"),
                                QStringLiteral("left"));
    l->addWidget(left_);
    auto* steps = new QWidget(wait);
    views::setClass(steps, QStringLiteral("steps"));
    auto* sl = new QHBoxLayout(steps);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(6);
    const QString names[] = {QStringLiteral("打开 App"), QStringLiteral("扫一扫"),
                             QStringLiteral("手机上确认")};
    for (int i = 0; i < 3; ++i) {
      auto* num = views::wrappedLabel(steps, QString::number(i + 1), QStringLiteral("num"));
      num->setFixedSize(16, 16);
      sl->addWidget(num);
      sl->addWidget(views::wrappedLabel(steps, names[i], QStringLiteral("step")));
      if (i < 2) sl->addSpacing(6);
    }
    l->addWidget(steps, 0, Qt::AlignHCenter);
    auto* foot = new QWidget(wait);
    auto* fl = new QHBoxLayout(foot);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(2);
    fl->addWidget(
        views::wrappedLabel(foot, QStringLiteral("还没有 App？"), QStringLiteral("foot")));
    auto* download = views::button(foot, QStringLiteral("下载"), QStringLiteral("link"),
                                   QStringLiteral("download"));
    connect(download, &QPushButton::clicked, this, [this] { onDownload(); });
    fl->addWidget(download);
    l->addWidget(foot, 0, Qt::AlignHCenter);
  }

  // Scanned.
  auto* scanned = new QWidget(root);
  {
    auto* l = column(scanned);
    l->addWidget(views::wrappedLabel(scanned, QStringLiteral("已扫码，请在手机上确认"),
                                     QStringLiteral("h")));
    l->addWidget(views::wrappedLabel(scanned, QStringLiteral("确认后宠物会自动出现在桌面"),
                                     QStringLiteral("line")));
    qr2_ = new QrBox(scanned, 0.15);
    qr2_->setObjectName(QStringLiteral("qr2"));
    views::setClass(qr2_, QStringLiteral("qr"));
    auto* veil = new QVBoxLayout(qr2_);
    veil->setContentsMargins(12, 12, 12, 12);
    veil->setSpacing(4);
    veil->setAlignment(Qt::AlignCenter);
    who_ = views::wrappedLabel(qr2_, {}, QStringLiteral("who"), QStringLiteral("who"));
    veil->addWidget(who_);
    veil->addWidget(
        views::wrappedLabel(qr2_, QStringLiteral("正在手机上确认…"), QStringLiteral("veil")));
    l->addWidget(qr2_, 0, Qt::AlignHCenter);
    auto* foot = new QWidget(scanned);
    auto* fl = new QHBoxLayout(foot);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(2);
    fl->addWidget(
        views::wrappedLabel(foot, QStringLiteral("不是你本人？"), QStringLiteral("small")));
    auto* refresh = views::button(foot, QStringLiteral("刷新二维码"), QStringLiteral("link"),
                                  QStringLiteral("refresh"));
    connect(refresh, &QPushButton::clicked, this, [this] { fresh({}); });
    fl->addWidget(refresh);
    l->addWidget(foot, 0, Qt::AlignHCenter);
  }

  // Done.
  auto* done = new QWidget(root);
  {
    auto* l = column(done);
    auto* tick = views::wrappedLabel(done, QStringLiteral("✓"), QStringLiteral("ok-mark"));
    tick->setFixedSize(60, 60);
    l->addSpacing(24);
    l->addWidget(tick, 0, Qt::AlignHCenter);
    l->addWidget(views::wrappedLabel(done, QStringLiteral("绑定成功"), QStringLiteral("h")));
    auto* line = new QWidget(done);
    auto* ll = new QHBoxLayout(line);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(0);
    // One line: the nickname gives way (elided) to the fixed words around it.
    donePre_[0] = views::wrappedLabel(line, QStringLiteral("已绑定 "), QStringLiteral("line"));
    doneWho_ = views::wrappedLabel(line, {}, QStringLiteral("line"), QStringLiteral("done-who"));
    donePre_[1] = views::wrappedLabel(line, QStringLiteral(" 的账号 · 提醒默认只显示摘要"),
                                      QStringLiteral("line"));
    for (QLabel* part : {donePre_[0], doneWho_, donePre_[1]}) {
      part->setWordWrap(false);
      ll->addWidget(part);
    }
    l->addWidget(line, 0, Qt::AlignHCenter);
    autostart_ = new QCheckBox(QStringLiteral("开机时自动出现"), done);
    autostart_->setObjectName(QStringLiteral("autostart"));
    // Checked by default; finish() checks it again on every successful binding.
    autostart_->setChecked(true);
    l->addSpacing(6);
    l->addWidget(autostart_, 0, Qt::AlignHCenter);
    auto* row = new QWidget(done);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(10);
    auto* ok =
        views::button(row, QStringLiteral("好的"), QStringLiteral("btn pri"), QStringLiteral("ok"));
    auto* prefs = views::button(row, QStringLiteral("提醒设置"), QStringLiteral("btn"),
                                QStringLiteral("prefs"));
    connect(ok, &QPushButton::clicked, this, [this] { onOk(); });
    connect(prefs, &QPushButton::clicked, this, [this] { onPrefs(); });
    rl->addWidget(ok);
    rl->addWidget(prefs);
    l->addSpacing(6);
    l->addWidget(row, 0, Qt::AlignHCenter);
  }

  // Expired.
  auto* expired = new QWidget(root);
  {
    auto* l = column(expired);
    l->addSpacing(60);
    expTitle_ = views::wrappedLabel(expired, QStringLiteral("二维码已失效"), QStringLiteral("h"),
                                    QStringLiteral("exp-title"));
    l->addWidget(expTitle_);
    l->addWidget(views::wrappedLabel(expired, QStringLiteral("二维码 2 分钟内有效"),
                                     QStringLiteral("line")));
    auto* refresh2 = views::button(expired, QStringLiteral("刷新二维码"), QStringLiteral("btn pri"),
                                   QStringLiteral("refresh2"));
    connect(refresh2, &QPushButton::clicked, this, [this] { fresh({}); });
    l->addSpacing(6);
    l->addWidget(refresh2, 0, Qt::AlignHCenter);
  }

  // Error.
  auto* error = new QWidget(root);
  {
    auto* l = column(error);
    l->addSpacing(60);
    l->addWidget(views::wrappedLabel(error, QStringLiteral("暂时无法绑定"), QStringLiteral("h")));
    errText_ = views::wrappedLabel(error, {}, QStringLiteral("line"), QStringLiteral("err-text"));
    l->addWidget(errText_);
    auto* retry = views::button(error, QStringLiteral("重试"), QStringLiteral("btn pri"),
                                QStringLiteral("retry"));
    connect(retry, &QPushButton::clicked, this, [this] { fresh({}); });
    l->addSpacing(6);
    l->addWidget(retry, 0, Qt::AlignHCenter);
  }

  // The order must match State's enumerators, because show() indexes sections_ with int(s).
  const char* names[] = {"st-wait", "st-scanned", "st-done", "st-expired", "st-error"};
  QWidget* all[] = {wait, scanned, done, expired, error};
  for (int i = 0; i < 5; ++i) {
    sections_[i] = all[i];
    all[i]->setObjectName(QString::fromLatin1(names[i]));
    views::setClass(all[i], QStringLiteral("sec"));
    page->addWidget(all[i], i == 0 ? 1 : 1);
    // Only the wait section starts visible; show() switches from there.
    all[i]->setVisible(i == 0);
  }
}

// The error text changes only for State::Error; show(State::Error) with no text hides that line,
// so only the heading is left.
void BindWindow::show(State s, const QString& errText) {
  state_ = s;
  if (s == State::Error) {
    errText_->setText(errText);
    errText_->setVisible(!errText.isEmpty());
  }
  // Hide first: two sections visible at once, even briefly, would grow the fixed-size window.
  for (int i = 0; i < 5; ++i)
    if (i != int(s)) sections_[i]->hide();
  sections_[int(s)]->show();
}

// Polling stops first, so a late poll answer cannot switch away from the expired section.
void BindWindow::showExpired(const QString& title) {
  stopPolling();
  expTitle_->setText(title);
  show(State::Expired);
}

// Builds once. A hasToken answer of "bound" that came before building is applied here, with no
// nickname known.
void BindWindow::ensureBuilt() {
  if (built_) return;
  built_ = true;
  build();
  if (doneWhenBuilt_) {
    doneWhenBuilt_ = false;
    setDoneWho({});
    show(State::Done);
  }
}

// Runs once; onShown and onRevoked rely on started_ to decide whether the first start has already
// happened.
void BindWindow::start() {
  if (started_) return;
  started_ = true;
  std::weak_ptr<bool> alive = alive_;
  client_.hasToken([this, alive](bool bound) {
    if (alive.expired()) return;
    if (bound) {
      if (!built_) {
        doneWhenBuilt_ = true;  // nobody sees it until the window shows
        return;
      }
      setDoneWho({});
      show(State::Done);
    } else {
      ensureBuilt();
      fresh({});
    }
  });
}

void BindWindow::fresh(const QString& reason) {
  // Bumps gen_, so answers to the previous create, poll or save are ignored from here on.
  stopPolling();
  ticket_.reset();
  const QString why = shown(reason, kReasonChars);
  reason_->setText(why);
  reason_->setVisible(!why.isEmpty());
  // Makes onShown leave this attempt alone until the ticket and its picture arrive or the attempt
  // fails.
  creating_ = true;
  // Captured after stopPolling's bump, so these callbacks match only this attempt.
  const quint64 gen = gen_;
  std::weak_ptr<bool> alive = alive_;
  client_.bindCreate([this, alive, gen](const ApiResult<BindTicket>& r) {
    if (alive.expired() || gen != gen_) return;
    if (!r.ok) {
      creating_ = false;
      show(State::Error, shown(r.error.message, kMessageChars));
      return;
    }
    const BindTicket ticket = r.value;
    // The expiry is counted from when the ticket arrives and clamped to 0..24 hours; a non-finite
    // value counts as 0, so the first step already sees the code as expired. For example,
    // expires_in 120 gives now + 120000 ms.
    const double expiresIn = std::isfinite(ticket.expires_in) ? ticket.expires_in : 0;
    const qint64 expiresAt =
        loop_.wallMs() + std::llround(std::clamp(expiresIn, 0.0, 24.0 * 3600) * 1000);
    native_.qrSvg(ticket.qr_content,
                  [this, alive, gen, ticket, expiresAt](const Result<QString>& svg) {
                    if (alive.expired() || gen != gen_) return;
                    creating_ = false;
                    std::optional<QrPicture> pic;
                    if (svg.ok && svg.value) pic = readQrSvg(*svg.value);
                    // ticket_ is set only now; until the picture arrives it stays empty, and cycle
                    // or step would do nothing.
                    ticket_ = ticket;
                    expiresAt_ = expiresAt;
                    if (!pic) {
                      // The code exists but cannot be shown: the heading alone says so.
                      qr_->setPicture(std::nullopt);
                      qr2_->setPicture(std::nullopt);
                      show(State::Error);
                      return;
                    }
                    qr_->setPicture(pic);
                    qr2_->setPicture(pic);
                    intervalMs_ = pollIntervalMs(ticket.poll_interval);
                    show(State::Wait);
                    cycle();
                  });
  });
}

// Called only from cycle(), so the countdown moves once per poll interval.
void BindWindow::refreshCountdown() { left_->setText(countdownText(expiresAt_ - loop_.wallMs())); }

// Refreshes the countdown at once, then schedules step() after the interval; with no ticket the
// loop ends here.
void BindWindow::cycle() {
  if (!ticket_) return;
  refreshCountdown();
  timer_ = loop_.after(intervalMs_, [this] {
    timer_ = 0;
    step();
  });
}

void BindWindow::step() {
  if (!ticket_) return;
  // The local clock ends the code even if the service never answers "expired".
  if (loop_.wallMs() > expiresAt_) {
    showExpired(QStringLiteral("二维码已失效"));
    return;
  }
  if (inFlight_) {
    // The last request still hangs: no second one beside it, but time keeps going.
    cycle();
    return;
  }
  inFlight_ = true;
  const quint64 gen = gen_;
  std::weak_ptr<bool> alive = alive_;
  client_.bindPoll(ticket_->poll_token, [this, alive, gen](const ApiResult<BindPollResult>& r) {
    if (alive.expired() || gen != gen_) return;
    inFlight_ = false;
    loop_.cancel(timer_);
    timer_ = 0;
    onPoll(r);
  });
  // Should the answer hang, the cycles go on without it: the countdown and the local expiry
  // still end the code. A prompt answer cancels this and starts the next cycle itself.
  if (inFlight_ && timer_ == 0) {
    timer_ = loop_.after(intervalMs_, [this] {
      timer_ = 0;
      step();
    });
  }
}

// On every path that keeps polling, the next poll is scheduled only if none is pending, so at most
// one timer runs at a time.
void BindWindow::onPoll(const ApiResult<BindPollResult>& r) {
  auto goOn = [this] {
    if (timer_ == 0) cycle();
  };
  if (!r.ok) return goOn();  // network trouble: the next cycle asks again
  const BindPollResult& p = r.value;
  if (p.status == QLatin1String("scanned")) {
    who_->setText(shown(p.nickname.value_or(QString()), kNameChars));
    show(State::Scanned);
    // The code stays valid after a scan, so polling goes on until the phone confirms or cancels.
    return goOn();
  }
  // A "confirmed" answer without a token falls through to the final goOn and is polled again.
  if (p.status == QLatin1String("confirmed") && p.token && !p.token->isEmpty()) {
    ticket_.reset();
    stopPolling();
    const QString nickname = p.nickname.value_or(QString());
    // Read after stopPolling's bump, so the save answer counts unless a refresh or revocation
    // starts a new attempt before it arrives.
    const quint64 gen = gen_;
    std::weak_ptr<bool> alive = alive_;
    client_.saveToken(*p.token, [this, alive, gen, nickname](const CallResult& stored) {
      if (alive.expired() || gen != gen_) return;
      if (!stored.ok) {
        show(State::Error, kStoreRefused);
        return;
      }
      finish(nickname);
    });
    return;
  }
  if (p.status == QLatin1String("expired")) return showExpired(QStringLiteral("二维码已失效"));
  if (p.status == QLatin1String("cancelled")) return showExpired(QStringLiteral("已在手机上取消"));
  if (p.status == QLatin1String("failed")) {
    stopPolling();
    const QString message = p.message.value_or(QString());
    show(State::Error,
         message.isEmpty() ? QStringLiteral("绑定失败，请重试") : shown(message, kMessageChars));
    return;
  }
  // Waiting, and any status not listed above, keeps polling.
  goOn();
}

// Also clears creating_, so after a stop onShown may start a new ticket, and the bump makes any
// pending create or picture answer drop out.
void BindWindow::stopPolling() {
  loop_.cancel(timer_);
  timer_ = 0;
  inFlight_ = false;
  creating_ = false;
  ++gen_;
}

void BindWindow::setDoneWho(const QString& nickname) {
  // Polishing applies the style sheet's fonts before measuring; without it, sizeHint and
  // fontMetrics would use the default font.
  for (QWidget* w : {static_cast<QWidget*>(doneWho_), static_cast<QWidget*>(donePre_[0]),
                     static_cast<QWidget*>(donePre_[1])})
    w->ensurePolished();
  // Room left for the nickname beside the fixed words, never less than 24 pixels. The nickname is
  // first cut to 24 characters, then elided to that width.
  const int room = kLineWidth - donePre_[0]->sizeHint().width() - donePre_[1]->sizeHint().width();
  doneWho_->setText(doneWho_->fontMetrics().elidedText(shown(nickname, kNameChars), Qt::ElideRight,
                                                       std::max(24, room)));
}

void BindWindow::finish(const QString& nickname) {
  setDoneWho(nickname);
  autostart_->setChecked(true);
  show(State::Done);
  // Tells the rest of the application that a token is now stored.
  native_.emitEvent(event::kBound);
}

// The first shown event does the work of start(). Later ones renew the code only when nothing is
// bound, no ticket is being made, and there is no ticket or the current one has run out; a live
// code is kept as it is.
void BindWindow::onShown() {
  if (!started_) {
    ensureBuilt();
    start();
    return;
  }
  ensureBuilt();
  std::weak_ptr<bool> alive = alive_;
  client_.hasToken([this, alive](bool bound) {
    if (alive.expired() || bound || creating_) return;
    if (!ticket_ || loop_.wallMs() > expiresAt_) fresh({});
  });
}

void BindWindow::onRevoked(const QJsonValue& payload) {
  // started_ keeps a later shown event from running start(); clearing doneWhenBuilt_ stops an
  // earlier "bound" answer from showing Done over the new binding.
  started_ = true;
  doneWhenBuilt_ = false;
  ensureBuilt();
  fresh(revokedPayloadFrom(payload).reason_text);
}

void BindWindow::onOk() {
  // A refusal is left alone: the settings window can still change it.
  native_.autostartSet(autostart_->isChecked());
  native_.closeWindow(labels::kBind);
}

void BindWindow::onPrefs() {
  native_.openWindow(labels::kSettings);
  // Settings open before this window closes.
  native_.closeWindow(labels::kBind);
}

void BindWindow::onDownload() {
  native_.openUrl(QString::fromUtf8(build::kSiteOrigin) + QStringLiteral("/download"));
}

}  // namespace kv
