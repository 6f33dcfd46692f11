// The care concern: the menu and its items, care actions, petting and strokes, waking,
// expressions and the onboarding hint.
#include "ui/pet-window/care/pet_care.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <cmath>
#include <utility>

#include "common/bridge_names.h"
#include "ui/api/client.h"
#include "ui/pet-window/pet_perch.h"
#include "ui/pet-window/pet_views.h"
#include "ui/views/widget_helpers.h"

namespace kv {

// Routes menu picks, need answers and fetch frames into this concern. It registers as an overlay
// so paintOver draws the ball, and it filters the surface's mouse moves for strokes. The
// destructor undoes each of these hand-offs.
PetCare::PetCare(PetWindow& pet, PetPerch& perch, PetViews& views, ApiClient& api)
    : pet_(pet),
      perch_(perch),
      views_(views),
      api_(api),
      loop_(pet.loop()),
      menu_(views),
      need_(views),
      stroke_(strokeNew()) {
  connect(&menu_, &CareMenu::picked, this, &PetCare::menuPicked);
  connect(&need_, &NeedBubble::answered, this, &PetCare::needAnswered);
  connect(&pet_, &PetWindow::fetchFrame, this, &PetCare::fetchStep);
  // The game ends whichever way the pet leaves the chase: lifted, a chat opened, a reaction.
  connect(&pet_, &PetWindow::modeChanged, this, [this](PetMode from, PetMode) {
    // Leaving fetch mode by any path drops the ball, so no stale ball is stepped or drawn.
    if (from == PetMode::fetch && ball_) dropBall();
  });
  pet_.addOverlay(*this);
  if (QWidget* surface = pet_.surface()) surface->installEventFilter(this);
}

PetCare::~PetCare() {
  // The window and the views outlive this concern: nothing of it stays in their hands.
  pet_.removeOverlay(*this);
  // The card or bubble is closed only while it still shows this concern's content; content shown
  // since is left alone.
  if (views_.cardContent() == &menu_) views_.hideCard();
  if (views_.bubbleContent() == &need_) views_.hideBubble();
  loop_.cancel(strokeTimer_);
  loop_.cancel(heartsTimer_);
  loop_.cancel(onboardTimer_);
}

// Stored as wall-clock ms; needHint reads it back to judge how long the pet has been left alone.
void PetCare::touched() { pet_.prefs().setMillis(Pref::TouchedAt, double(loop_.wallMs())); }

bool PetCare::canPlay() const { return pet_.canPlay(); }

bool PetCare::asleep() const { return pet_.state().mode == PetMode::sleep; }

void PetCare::hint(const QString& text, qint64 ms) { views_.showHint(text, ms); }

// --- The menu

void PetCare::showMenu() {
  if (!canPlay()) return;
  const PetWindowState& s = pet_.state();
  const PetAccount& account = pet_.account();
  const bool hasPet = account.pet().has_value();
  care::MenuFacts f;
  f.bound = account.bound();
  f.hasPet = hasPet;
  f.asleep = asleep() || account.petSleeping();
  f.expressReady = hasPet && account.pet()->expression.member && account.pet()->expression.ready;
  f.onWindow = s.perch.isWindow();
  f.videoPerch = s.perch.isWindow() && s.perch.video;
  // True only when the window watched along is the very perch the pet sits on now.
  f.watchingAlong = f.onWindow && perch_.watchingAlong() == s.perch.id;
  f.dnd = pet_.dndActive();
  // Without a pet, the title falls back to a fixed name.
  menu_.show(hasPet ? account.pet()->name : QStringLiteral("桌面宠物"), care::menuEntries(f),
             care::menuTip(account.bound(), hasPet));
}

void PetCare::menuPicked(care::MenuItem item) {
  switch (item) {
    case care::MenuItem::pet:
      petIt();
      doAct(QStringLiteral("pet"));
      break;
    case care::MenuItem::feed:
      feed();
      break;
    case care::MenuItem::ball:
      throwBall();
      break;
    case care::MenuItem::quiet:
      // A toggle: 0 ends an active do-not-disturb; otherwise it asks for DND_MS, one hour, from
      // now.
      emit dndAsked(pet_.dndActive() ? 0 : double(loop_.wallMs() + DND_MS));
      break;
    case care::MenuItem::settings:
      pet_.native().openWindow(labels::kSettings);
      break;
    case care::MenuItem::trip:
      emit tripAsked();
      break;
    case care::MenuItem::wake:
      wakeUp();
      break;
    case care::MenuItem::express:
      expressNow();
      break;
    case care::MenuItem::watch:
      watchAlong();
      break;
    case care::MenuItem::unwatch:
      stopWatching();
      break;
  }
}

void PetCare::watchAlong() {
  const Perch& p = pet_.state().perch;
  if (!p.isWindow() || !canPlay()) return;
  // The watched window is recorded first, then the pet perches again on the same window with video
  // set.
  perch_.watchAlong(p.id);
  Perch next = p;
  next.video = true;
  pet_.perchOn(next);  // to the right end of the edge, lying down
}

void PetCare::stopWatching() {
  const Perch& p = pet_.state().perch;
  // Only the window being watched along can be stopped; watchAlong(0) clears the record.
  if (!p.isWindow() || perch_.watchingAlong() != p.id) return;
  perch_.watchAlong(0);
  Perch next = p;
  next.video = false;
  pet_.followPerch(next);
  pet_.startIdle();
}

// --- Care actions

void PetCare::doAct(const QString& action, int count) {
  touched();
  const PetAccount& account = pet_.account();
  if (!account.bound() || !account.pet()) return;  // the animation has played; nothing to write
  QPointer<PetCare> self(this);
  // The callback holds a QPointer, so a reply that arrives after this concern is gone is dropped.
  // A failure shows the service's message or a fallback text, and every success asks for a full
  // sync.
  api_.act(
      action,
      [self, action](const ApiResult<ActResult>& r) {
        if (!self) return;
        if (!r.ok) {
          self->hint(
              r.error.message.isEmpty() ? QStringLiteral("没成功，稍后再试") : r.error.message,
              ACT_FAIL_MS);
          return;
        }
        // A petting is silent unless the day's petting is used up.
        if (action != QLatin1String("pet") || r.value.effect == QLatin1String("pet_capped"))
          self->hint(actText(action, r.value.effect, r.value.note.value_or(QString())),
                     ACT_HINT_MS);
        emit self->fullSyncWanted();
      },
      count);
}

void PetCare::hearts() {
  const actor::BoxGeometry b = pet_.box();
  // The mark sits 62% across and 5% down the pet box; for example, a box at x 10 and width 100
  // puts it at x 72.
  pet_.setMark(QStringLiteral("♥ ♥"), QStringLiteral("mark love"),
               QPoint(int(std::lround(b.x + 0.62 * b.w)), int(std::lround(b.y + 0.05 * b.h))));
  // Each call restarts the timer, so only the latest hearts count down.
  loop_.cancel(heartsTimer_);
  heartsTimer_ = loop_.after(HEARTS_MS, [this] {
    heartsTimer_ = 0;
    QLabel* mark = pet_.mark();
    // Another mark set in the meantime stays; only the love mark is cleared.
    if (!mark || !views::classesOf(mark).contains(QStringLiteral("love"))) return;
    pet_.clearMark();
    // Petted in its sleep: the hearts gave way to its "z Z" for a moment only.
    if (asleep()) pet_.setMark(QStringLiteral("z Z"), QStringLiteral("mark sleep"));
  });
}

void PetCare::petIt() {
  if (!canPlay()) return;
  // This shows the hearts and returns in one step, since hearts() returns void.
  if (asleep()) return hearts();  // it does not wake
  // Petting ends a fetch game in progress.
  if (ball_) dropBall();
  pet_.react(QStringLiteral("pet"));
  hearts();  // after the play starts, which clears the sign
}

void PetCare::feed() {
  // While asleep, the action is only written; no eating animation plays.
  if (!asleep()) pet_.react(QStringLiteral("eat"));
  doAct(QStringLiteral("feed"));
}

void PetCare::wakeUp() {
  touched();
  QPointer<PetCare> self(this);
  // No binding check is made here, unlike doAct; the reply alone decides between the failure hint
  // and the woken path.
  api_.act(QStringLiteral("wake"), [self](const ApiResult<ActResult>& r) {
    if (!self) return;
    PetWindow& pet = self->pet_;
    if (!r.ok) {
      self->hint(
          r.error.message.isEmpty() ? QStringLiteral("叫不醒它，等会儿再试") : r.error.message,
          WAKE_FAIL_MS);
      return;
    }
    // The record awake, do-not-disturb off, up from sleep, held notices a little later.
    emit self->woken();
    pet.react(QStringLiteral("happy"));
    self->hint(
        r.value.effect == QLatin1String("woken")
            ? QStringLiteral("嗯……醒啦")
            : actText(QStringLiteral("pet"), r.value.effect, r.value.note.value_or(QString())),
        WAKE_MS);
    emit self->fullSyncWanted();
  });
}

void PetCare::expressNow() {
  const auto& pet = pet_.account().pet();
  if (!pet || pet->expression.actions.isEmpty()) return;
  const QStringList& list = pet->expression.actions;
  // The index cycles through the list: with three actions, calls 0, 1, 2 and 3 pick entries 0, 1,
  // 2 and 0.
  const QString key = list[expressIndex_ % list.size()];
  ++expressIndex_;
  touched();
  pet_.react(key);
  hint(care::expressLine(key), EXPRESS_MS);
}

// --- Strokes

bool PetCare::eventFilter(QObject* watched, QEvent* e) {
  if (watched == pet_.surface() && e->type() == QEvent::MouseMove) {
    const auto* m = static_cast<QMouseEvent*>(e);
    pointerMoved(m->position(), m->globalPosition().x());
  }
  // Returns false, so the surface still receives every move.
  return false;
}

void PetCare::pointerMoved(QPointF win, double screenX) {
  // Moves during a press, such as a drag, never count as strokes.
  if (pet_.state().pressed || !canPlay()) return;
  if (!pet_.box().rect().contains(win)) return;  // the box itself, no margin
  if (strokeFeed(stroke_, screenX, loop_.nowMs())) stroked();
}

void PetCare::stroked() {
  const qint64 now = loop_.wallMs();
  // strokeRun_ counts strokes that follow one another closely in wall time. Once it passes
  // STROKE_RUN_MAX, the run restarts at zero and the pet walks off instead.
  strokeRun_ = care::strokeRun(strokeRun_, strokeRunAt_, now);
  strokeRunAt_ = now;
  if (strokeRun_ > care::STROKE_RUN_MAX) {
    // Had enough: this stroke is neither counted nor sent.
    strokeRun_ = 0;
    hint(QStringLiteral("被摸够啦，我去走走"), ENOUGH_MS);
    if (!asleep()) pet_.walkOff();
    return;
  }
  petIt();
  ++strokeCount_;
  // Strokes are batched. Each stroke restarts the STROKE_SEND_MS timer, so a burst is sent once,
  // as a single pet action with its count, when the strokes pause.
  loop_.cancel(strokeTimer_);
  strokeTimer_ = loop_.after(care::STROKE_SEND_MS, [this] {
    strokeTimer_ = 0;
    sendStrokes();
  });
}

void PetCare::sendStrokes() {
  // The count is reset before sending, so strokes after this point start a new batch.
  const int n = std::exchange(strokeCount_, 0);
  if (n > 0) doAct(QStringLiteral("pet"), n);
}

// --- Onboarding

void PetCare::onboardOnce() {
  QPointer<PetCare> self(this);
  // The stored tips pref holds the last version offered, so each application version is offered at
  // most once, and only while bound.
  pet_.native().systemInfo([self](const Result<SystemInfo>& r) {
    if (!self || !r.ok || !r.value) return;
    PetWindow& pet = self->pet_;
    const QString version = r.value->app_version;
    if (!pet.account().bound() || pet.prefs().text(Pref::Tips) == version) return;
    // Offered once per version, even when the wait below ends without it.
    pet.prefs().set(Pref::Tips, version);
    self->loop_.cancel(self->onboardTimer_);
    // The timer captures the QPointer too, since the concern may be gone when it fires. A shown
    // bubble, quiet time or sleep then skips the hint for this version for good.
    self->onboardTimer_ = self->loop_.after(ONBOARD_AFTER_MS, [self] {
      if (!self) return;
      self->onboardTimer_ = 0;
      if (self->views_.bubbleShown() || self->pet_.quietNow() || self->asleep() ||
          self->pet_.account().petSleeping())
        return;
      self->hint(QStringLiteral("右键或双击我，有好玩的：摸摸、扔球、去串门"), ONBOARD_MS);
    });
  });
}

}  // namespace kv
