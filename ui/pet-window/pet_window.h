#pragma once
// The pet window's controller: the one owner of the pet's modes, body and perch, and of the
// one actor that draws the pet (its look, play and facing). The frame loop runs at the frame
// pacer's pace; window moves go through the mover and the clickable rectangles through the
// hit reporter. The other concerns of the window (pointer, perch, care, bubbles, sync,
// updates, visits) read the state through the const views, change it only through the named
// transitions below, and hear about changes through the signals.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/loop.h"
#include "common/random.h"
#include "common/records.h"
#include "ui/actor/box_geometry.h"
#include "ui/actor/frame_pacer.h"
#include "ui/actor/hit_reporter.h"
#include "ui/actor/look.h"
#include "ui/actor/look_loader.h"
#include "ui/actor/sprite_actor.h"
#include "ui/actor/window_mover.h"
#include "ui/api/service_records.h"
#include "ui/engine/choreo.h"
#include "ui/engine/physics.h"
#include "ui/interact.h"
#include "ui/native/gateway.h"
#include "ui/pet-window/pet_account.h"
#include "ui/pet-window/pet_mode.h"
#include "ui/prefs.h"
#include "ui/sprite/image_loader.h"

class QLabel;
class QPropertyAnimation;
class QPainter;

namespace kv {

class PetSurface;

// Something drawn over the pet (the ball of a fetch game), in window pixels, after the pet.
class PetOverlay {
 public:
  virtual ~PetOverlay() = default;
  virtual void paintOver(QPainter& p) const = 0;
};

// The pet as the window holds it. Only PetWindow writes it. The look, the play, the facing
// and a landing squash are the actor's (PetWindow::actor()); the account is the sync's
// (PetWindow::account()).
struct PetWindowState {
  // Screen.
  WorkArea area;
  double winX = 0, winY = 0;
  // Behaviour.
  PetMode mode = PetMode::idle;
  double modeUntil = 0;
  double walkUntil = 0;
  QString lastExtra;
  // Asked to sleep while it could not (in the hand, in the air, hiding, on a trip): it falls
  // asleep once it is back on the ground.
  bool sleepAsked = false;
  // Physics.
  std::optional<engine::Body> body;
  engine::Swing swing;
  double airSince = 0;
  double lastImpact = 0;
  // Perching and screen awareness.
  Perch perch;
  bool busyScreen = false, locked = false;
  // A press on the pet is in progress (a tap or a drag).
  bool pressed = false;
  // The bubble and card on show, and their horizontal extent in window coordinates.
  bool bubbleShown = false, cardShown = false;
  std::optional<std::pair<double, double>> viewSpan;
  // How far the window stands off the pet's place (winX) so that the views lie whole on the
  // work area; the pet is drawn that much the other way, so it stays where it is. Whole pixels.
  double viewShift = 0;
  // Walking only to bring that extent onto the screen.
  bool roomWalk = false;
  // The window is hidden or minimized: it ticks slowly.
  bool windowHidden = false;
};

// What a stretched wait of the frame loop is planned on: everything that is drawn or reported.
struct PetRestKey {
  PetMode mode;
  QString key, frames;
  double interval, stepMs, playStart, modeUntil;
  int dir;
  bool pressed;
  size_t landSteps;
  bool body, locked, windowHidden;
  qint64 look;
  int frame;  // the one shown at the time planned for, which changes with the play or the look
  bool card;
  bool operator==(const PetRestKey&) const = default;
};

class PetWindow final : public QObject, private actor::FramePacer<PetRestKey>::Client {
  Q_OBJECT

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 public:
  static constexpr double WALK_SPEED = 0.55;  // logical pixels per frame
  static constexpr double LEAVE_SPEED = 1.6;
  static constexpr double ROOM_SPEED = 1.6;  // stepping in to bring a bubble or card on screen
  static constexpr double WALK_FRAME_MS = 170;
  static constexpr double WALK_MS_MIN = 2500, WALK_MS_MAX = 6000;
  static constexpr double IDLE_MS_MIN = 7000, IDLE_MS_MAX = 16000;
  static constexpr double REST_MS_MIN = 18000, REST_MS_MAX = 45000;
  // Idle odds: below REST_CHANCE the pet sits or lies, below EXTRA_CHANCE it may play an
  // extra; after a quiet play it walks off with WALK_CHANCE, turning round with TURN_CHANCE.
  static constexpr double REST_CHANCE = 0.25;
  static constexpr double EXTRA_CHANCE = 0.55;
  static constexpr double WALK_CHANCE = 0.3;
  static constexpr double TURN_CHANCE = 0.4;
  static constexpr double AIR_LIMIT_MS = 5000;
  // How long start-up waits for the account's look before the pet shows with the template
  // sheet meanwhile.
  static constexpr qint64 BOOT_LOOK_MS = 3000;
  // The longest whenDrawn() holds something back for a pet that is not drawn.
  static constexpr qint64 DRAWN_LATEST_MS = 2000;
  static constexpr double LAND_IMPACT_MIN = 2;  // a softer ground contact shows no squash
  static constexpr double DIRECT_LIFT = 4;      // above this a move to a floor needs physics
  static constexpr double HIDE_SHARE = 0.55;    // of the box width beyond the range end
  static constexpr double HIT_MARGIN = 8;       // around the box (not below) taking the mouse
  static constexpr double VIDEO_INSET = 6;      // from the right end of a video player
  // The window's size when it has no window (tests, benchmarks).
  static constexpr double WINDOW_W = 260, WINDOW_H = 300;
  // The sleep sign's place in the box, and the other signs' (hearts) in the window, as
  // shares of their width and height.
  static constexpr double MARK_X = 0.72, MARK_Y = 0.18;
  static constexpr double OTHER_MARK_X = 0.6, OTHER_MARK_Y = 0.3;

  // `account`: the sync's, read here for the quiet hours, the pet's sleep and its emotion.
  PetWindow(QWidget* window, const PetAccount& account, Native& native, Prefs& prefs, Loop& loop,
            Rand rand, sprite::ImageLoader* images = nullptr);
  ~PetWindow() override;

  const PetWindowState& state() const { return s_; }
  // Bound or not, the session and the pet's record, as the sync last read them.
  const PetAccount& account() const { return account_; }
  // The drawn pet: its look, play, facing and landing squash.
  const actor::SpriteActor& actor() const { return actor_; }
  const actor::Look& look() const { return actor_.look(); }
  // The views that take the mouse register here.
  actor::HitReporter& hits() { return hits_; }
  Native& native() { return native_; }
  Loop& loop() { return loop_; }
  Prefs& prefs() { return prefs_; }
  sprite::ImageLoader& images() { return *images_; }
  QWidget* window() const { return window_; }
  QWidget* surface() const;
  QLabel* mark() const;
  // Physical pixels per logical pixel of the window's screen.
  double dpr() const;

  // Geometry, from the size unit, perch and work area at each call; within a tick the size is
  // read once (its concerns ask for the box a dozen times a frame while fetching).
  double clientW() const;
  double clientH() const;
  double unit() const { return tickUnit_ ? *tickUnit_ : prefs_.sizeUnit(); }
  actor::BoxGeometry box() const;
  double boxW() const { return box().w; }
  double boxH() const { return box().h; }
  double boxX() const { return box().x; }
  double boxY() const { return box().y; }
  double floorY() const;
  double minX() const;
  double maxX() const;
  // Where the window itself stands on screen: the pet's place plus the views' shift.
  double windowX() const { return s_.winX + s_.viewShift; }

  double dndUntil() const { return prefs_.millis(Pref::DndUntil); }
  bool dndActive() const { return dndUntil() > double(loop_.wallMs()); }
  bool quietNow() const;
  QString emotionKey() const;
  bool roamOn() const { return prefs_.on(Pref::Roam); }
  bool canPlay() const;
  // In a mode that stands on the floor line of its perch.
  bool onGround() const;

  // --- Transitions. Each keeps the invariants: the pet is never held without a press,
  // never in the air without a body, never hiding without a busy screen, and a request that
  // cannot be honoured at once (sleep while carried, say) is remembered or refused.

  void setPlay(const QString& key, double ms);
  // On the ground only; elsewhere they do nothing (the current mode has its own way back).
  void startWalk();
  void startIdle();
  // Any mode but held, air, hide, leaving and away.
  void react(const QString& key);
  // Asleep now when on the ground; otherwise once it is back on the ground.
  void sleep();
  // Wakes a sleeping pet and forgets a sleep still waiting.
  void wake();

  // A press on the pet starts or ends (a tap or a drag).
  void setPressed(bool pressed);
  // The press became a drag: the pet is lifted off its perch into the hand.
  bool pickUp();
  // The hand moved the held pet to (x, y) by dx since the last move.
  void carry(double x, double y, double dx);
  // Into the air at x, lift above the floor line, with a velocity.
  void launch(double x, double lift, double vx, double vy);
  // Into the air with a body already in motion.
  void launch(const engine::Body& body);
  // Straight onto the floor line at x with a soft landing; a held pet is put down.
  void putDown(double x);
  // Onto a window's top edge (or the floor): jumps or steps there.
  void perchOn(const Perch& next);
  // Moves along with the perch it stands on.
  void followPerch(const Perch& next);
  // Off the perch to the floor; true when it had to fall through the air.
  bool fall();
  // The pet crossed onto another monitor's work area (carried there, or jumping onto a window
  // there): floors and the walk range count from it now.
  void enterArea(const WorkArea& area);
  // The views tell what they show: the bubble, the card, and the span [left, right] of the
  // window they cover (nullopt: none shows). The pet does not walk away from a card; at either
  // end of its range part of them would be off screen: the pet steps in until they fit and,
  // while they show, walks no further out.
  void viewsShown(bool bubble, bool card, std::optional<std::pair<double, double>> span);
  // The walk range, narrowed while a bubble or card shows so that it stays on screen.
  std::pair<double, double> walkRange() const;

  // The foreground became busy: the pet hides at the range end (refused while in the hand
  // or the air; on a trip it only counts as quiet). False when refused.
  bool hideAtEdge();
  // The busy screen is over, or hiding was switched off: back from the edge.
  void comeBack();

  // Running after the ball.
  void startFetch();
  // While fetching: one step along the floor that brings the pet's centre towards screen x
  // `centreX`, at most `speed` px, facing that way; the window stays within [minX, maxX].
  void runToward(double centreX, double speed);
  // Lies down to rest (or idles, for a look without a lying play) for REST_MS.
  void rest();
  // Walks off, turning round or not with even odds.
  void walkOff();
  // Turns to face right (dir > 0) or left.
  void face(int dir);

  // Trips: walking off the screen, away at once, and back home at the range end.
  bool leave();
  void goAway();
  void comeHome();

  // The look drawn from the next frame on: sheet, frame lists, outfits, choreography and
  // appearance version together.
  void setLook(actor::Look look);
  // Loads the look in use again (the pet size changed; the pixel ratio is read anew) and puts
  // it in place unless another look came meanwhile; a failed load keeps the look in use.
  void reloadLook();

  void setLocked(bool locked);
  // The window was hidden or shown again: a hidden pet ticks slowly, and one shown again
  // resumes its pace at once instead of after the slow tick.
  void setWindowHidden(bool hidden);

  // Stands the pet on its floor line at x, kept in the walk range (which keeps a shown bubble or
  // card on screen); the window goes there at once.
  void standAt(double x);
  // The sign by the pet; `at` places it (window pixels), else the sleep sign goes to the head
  // and other signs stay where they are.
  void setMark(const QString& text, const QString& cls, std::optional<QPoint> at = std::nullopt);
  void clearMark();
  void debugLog(const QString& line);

  // Something drawn or reported outside the window's own state changed (a bubble or card
  // shown or hidden, say): a resting pet's long wait ends now.
  void invalidate();

  // Overlays are painted over the pet in the order added; an overlay whose picture changed
  // asks for the part `r` (window pixels) to be painted again.
  void addOverlay(const PetOverlay& overlay) { overlays_.push_back(&overlay); }
  void removeOverlay(const PetOverlay& overlay) { std::erase(overlays_, &overlay); }
  void overlayChanged(const QRect& r);

  // Start-up, in two steps around loading the session and the look: the window goes to its
  // work area at the stored x (or near the right edge), then the pet starts (first mode, frame
  // loop, update_auto_set, booted). start() does something only the first time.
  void place(std::function<void()> done = {});
  void start();
  void refreshArea(std::function<void()> done = {});
  // Runs fn once the pet is on screen for the first time, so that the first frame does not
  // wait for it: at once when it has been drawn or the window is not shown at all, else at
  // the first frame or DRAWN_LATEST_MS from now, whichever comes first. Dropped with ctx.
  void whenDrawn(QObject* ctx, std::function<void()> fn);

  void tick(qint64 now);
  qint64 frameDelay() const;
  // Works out what the frame shows and asks for a repaint only when that changed.
  void render(double now);
  // Sends the clickable rectangles when they changed: the pet box (not on a trip) and the
  // registered views'.
  void reportHits();
  // Paints the last rendered frame; called by the surface.
  void paint(QPainter& p);
  qint64 repaints() const { return repaints_; }

 signals:
  void rendered();           // after every tick's drawing
  void moved();              // the window's position changed
  void booted();             // the first mode is set and the loop runs
  void firstFramePainted();  // the pet is on screen for the first time
  void modeChanged(PetMode from, PetMode to);
  void leftForTrip();           // leaving reached beyond the range: away
  void fetchFrame(qint64 now);  // once per display frame while fetching

 private:
  // Tests reach the raw window move through it; concerns use the transitions above.
  friend struct PetWindowProbe;

  void moveWindow(double x, double y, bool forced = false);
  // The one place the mode is written.
  void setMode(PetMode m);
  void endOfPlay(double now);
  void walkStep(double now);
  // The window stands aside from the pet's place as far as the views need to lie on the work
  // area, never so far that the pet leaves it; true when the shift changed.
  bool shiftForViews();
  // Starts stepping in when the views stand partly off screen; false when nothing to do.
  bool stepInForViews();
  void roomStep();
  void airStep(double now);
  void leaveStep();
  // Back on the floor after the air or the hand: idle with a reaction, or asleep when asked.
  void landed(const QString& reaction);
  void turnRound() { actor_.face(-actor_.dir()); }
  void render(double now, const actor::BoxGeometry& box);
  void dirty(const QRegion& r);
  void reportHits(const actor::BoxGeometry& box);

  // The frame loop's side of the pacer.
  void frame(qint64 now) override { tick(now); }
  actor::Pace pace() const override;
  // How long from now neither the mode's work nor the picture can change by themselves;
  // nullopt for modes that change every frame or need their pace.
  std::optional<double> stillFor(double now) const override;
  PetRestKey restKey(double at) const override;

  double draw(double a, double b) { return a + rand_() * (b - a); }
  // Where the sleep sign sits for the box.
  static QPoint sleepMarkAt(const actor::BoxGeometry& box);
  void animateMark(bool love);

  QPointer<QWidget> window_;
  const PetAccount& account_;
  Native& native_;
  Prefs& prefs_;
  std::optional<double> tickUnit_;  // the size read at the start of the tick under way
  // What the tick under way changed, painted at its end.
  std::optional<QRegion> tickDirty_;
  Loop& loop_;
  Rand rand_;
  std::unique_ptr<sprite::ImageLoader> ownImages_;
  sprite::ImageLoader* images_;
  // Children of the window, which owns them.
  QPointer<PetSurface> surface_;
  QPointer<QLabel> mark_;
  // The class the mark was last polished with here; emptied when the style restyles it.
  QString markLook_;
  QPropertyAnimation* markFloat_ = nullptr;
  QPropertyAnimation* markFade_ = nullptr;
  PetWindowState s_;
  actor::SpriteActor actor_;
  actor::LookLoader looks_;
  actor::WindowMover mover_;
  actor::HitReporter hits_;
  actor::FramePacer<PetRestKey> pacer_;
  quint64 lookLoads_ = 0;  // size reloads: only the newest counts
  bool started_ = false;
  qint64 repaints_ = 0;
  std::vector<const PetOverlay*> overlays_;
  bool firstFrameLogged_ = false;
};

}  // namespace kv
