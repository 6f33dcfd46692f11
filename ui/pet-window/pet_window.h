#pragma once
// The pet window's controller: behaviour modes, the frame loop, drawing and window moves.
// Pointer input, perching, care, bubbles, sync, updates and visits act through the public
// operations below and plug their per-frame work into the hooks.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/loop.h"
#include "common/random.h"
#include "common/records.h"
#include "ui/api/service_records.h"
#include "ui/engine/choreo.h"
#include "ui/engine/outfit.h"
#include "ui/engine/physics.h"
#include "ui/interact.h"
#include "ui/native/gateway.h"
#include "ui/prefs.h"
#include "ui/sprite/draw.h"
#include "ui/sprite/image_loader.h"

class QLabel;
class QPropertyAnimation;
class QRect;
class QPainter;

namespace kv {

class PetSurface;

enum class PetMode { idle, walk, react, sleep, held, air, fetch, hide, leaving, away };
QString modeName(PetMode m);

struct PetWindowState {
  // Session and pet (sync loop).
  bool bound = false;
  std::optional<SessionInfo> session;
  std::optional<PetRecord> pet;
  // The look being drawn.
  std::optional<engine::Choreo> choreo;
  std::optional<engine::SpriteManifest> manifest;
  engine::ActionTable actions;
  engine::Equipped equipped;
  sprite::OutfitImages outfits;
  std::optional<sprite::Sheet> sheet;
  QString appearance;
  // Screen.
  WorkArea area;
  double winX = 0, winY = 0;
  int dir = 1;
  // Behaviour.
  PetMode mode = PetMode::idle;
  engine::Play play;
  double playStart = 0, modeUntil = 0;
  double walkUntil = 0;
  QString lastExtra;
  // Physics.
  std::optional<engine::Body> body;
  engine::Swing swing;
  double airSince = 0;
  std::vector<double> landPlay;
  double landStart = 0, lastImpact = 0;
  // Perching and screen awareness.
  Perch perch;
  bool busyScreen = false, locked = false;
  // Pointer.
  bool dragging = false, dragMoved = false;
  double dragOffX = 0, dragOffY = 0, lastSX = 0, lastSY = 0;
  // Page visibility (a hidden page ticks slowly).
  bool pageHidden = false;
};

// What the surface shows; a tick repaints only when this changes.
struct PetPaint {
  bool visible = false;
  sprite::DrawOptions draw;
  qint64 sheetKey = 0;  // changes whenever another sheet is put in place
  bool operator==(const PetPaint&) const = default;
};

class PetWindow final : public QObject {
 public:
  static constexpr double WALK_SPEED = 0.55;
  static constexpr double WALK_FRAME_MS = 170;
  static constexpr double WALK_MS_MIN = 2500, WALK_MS_MAX = 6000;
  static constexpr double IDLE_MS_MIN = 7000, IDLE_MS_MAX = 16000;
  static constexpr double REST_MS_MIN = 18000, REST_MS_MAX = 45000;
  static constexpr double WALK_CHANCE = 0.3;
  static constexpr double AIR_LIMIT_MS = 5000;
  static constexpr double MOVE_THROTTLE_MS = 33;
  static constexpr double LAND_STEP_MS = 60;
  static const QString kTemplateUrl;

  // Extension points for the other concerns of the window; every one may stay empty.
  struct Hooks {
    std::function<void(qint64 now)> fetchStep;  // mode fetch, once per frame
    std::function<void()> leftForTrip;          // leaving reached beyond the range: away
    std::function<void()> afterRender;          // e.g. report the clickable rectangles
    std::function<void()> windowMoved;          // e.g. refit a shown bubble
    std::function<bool()> cardShown;            // the pet does not walk away from a card
    std::function<void(QPainter&)> paintOver;   // drawn over the pet (the ball)
    std::function<bool()> paintOverActive;      // true while paintOver draws something
    // Loads session and pet, then calls done; without it the template look is loaded.
    std::function<void(std::function<void()> done)> loadSession;
    std::function<void()> afterBoot;  // sync schedule, watches, onboarding...
  };

  PetWindow(QWidget* window, Native& native, Prefs& prefs, Loop& loop, Rand rand,
            sprite::ImageLoader* images = nullptr);
  ~PetWindow() override;

  PetWindowState& state() { return s_; }
  const PetWindowState& state() const { return s_; }
  Hooks& hooks() { return hooks_; }
  Native& native() { return native_; }
  Loop& loop() { return loop_; }
  sprite::ImageLoader& images() { return *images_; }
  QWidget* window() const { return window_; }
  QWidget* surface() const;
  QLabel* mark() const;

  // The local preference store.
  std::optional<QString> store(const QString& key) const { return prefs_.get(key); }
  void save(const QString& key, const QString& value) { prefs_.set(key, value); }
  Prefs& prefs() { return prefs_; }

  // Geometry, from the size unit, perch and work area at each call.
  double clientW() const;
  double clientH() const;
  double unit() const { return prefs_.sizeUnit(); }
  double boxW() const { return engine::FRAME_W * unit(); }
  double boxH() const { return engine::FRAME_H * unit(); }
  double boxX() const;
  double boxY() const;
  double floorY() const;
  double minX() const;
  double maxX() const;

  double dndUntil() const { return prefs_.millis(keys::kDndUntil); }
  bool dndActive() const { return dndUntil() > double(loop_.wallMs()); }
  bool quietNow() const;
  QString emotionKey() const;
  bool petSleeping() const { return s_.pet && s_.pet->sleeping; }
  bool roamOn() const { return prefs_.on(keys::kRoam); }
  bool canPlay() const;

  void setPlay(const QString& key, double ms);
  void startWalk();
  void startIdle();
  void react(const QString& key);
  void sleep();
  void moveWindow(double x, double y, bool forced = false);
  void setMark(const QString& text, const QString& cls);
  void clearMark();
  void debugLog(const QString& line);

  // Starts the window: work area, position, look, first mode, frame loop.
  void boot();
  void refreshArea(std::function<void()> done = {});
  // Loads the sheet for the current look again (the pet size changed); keeps the old one
  // when the load fails.
  void reloadSheet();
  // The unbound look: template actions and sheet, no outfits, no choreography.
  void useTemplateLook(std::function<void()> done = {});

  // The window was hidden or shown again: a hidden pet ticks slowly, and one shown again
  // resumes its pace at once instead of after the slow tick.
  void setPageHidden(bool hidden);

  void tick(qint64 now);
  qint64 frameDelay() const;
  int frameNow(double now) const;
  // Works out what the frame shows and asks for a repaint only when that changed.
  void render(double now);
  // Where the picture changes when only the frame does: the cells' differing pixels mapped
  // into the window (an empty rectangle when the two cells look the same); nullopt when more
  // than the frame changed.
  std::optional<QRect> frameChangeBounds(const PetPaint& from, const PetPaint& to);
  // Paints the last rendered frame; called by the surface.
  void paint(QPainter& p);
  const PetPaint& lastPaint() const { return paint_; }
  qint64 repaints() const { return repaints_; }

 private:
  void endOfPlay(double now);
  void walkStep(double now);
  void airStep(double now);
  void leaveStep();
  // mayStretch: a pet whose picture and mode will not change for a while may wait until they
  // do, longer than its pace.
  void scheduleTick(bool mayStretch = true);
  // Walking and leaving: modes whose ticks come every second display frame.
  bool stridesFrames() const;
  // How long from now neither the mode's work nor the picture can change by themselves;
  // nullopt for modes that change every frame or need their pace.
  std::optional<double> stillFor(double now) const;
  // What a stretched wait was planned on.
  struct RestKey {
    PetMode mode;
    QString key, frames;
    double interval, stepMs, playStart, modeUntil;
    int dir;
    bool dragging;
    size_t landSteps;
    bool body, locked, pageHidden;
    qint64 sheet;
    size_t equipped;
    int frame;
    bool over;
    bool operator==(const RestKey&) const = default;
  };
  // frame: the one shown at `at`, which changes with the play or the look.
  RestKey restKey(double at) const;
  // The current play's frame list (never empty) and how long each frame shows.
  struct FrameTiming {
    const std::vector<int>* list;
    double interval;
  };
  FrameTiming frameTiming() const;
  double draw(double a, double b) { return a + rand_() * (b - a); }
  double dpr() const;
  void applySheet(const sprite::Sheet& sheet);
  QRect paintBounds(const PetPaint& p) const;
  void animateMark(bool love);

  QPointer<QWidget> window_;
  Native& native_;
  Prefs& prefs_;
  Loop& loop_;
  Rand rand_;
  std::unique_ptr<sprite::ImageLoader> ownImages_;
  sprite::ImageLoader* images_;
  QPointer<PetSurface> surface_;
  QPointer<QLabel> mark_;
  QPropertyAnimation* markFloat_ = nullptr;
  QPropertyAnimation* markFade_ = nullptr;
  Hooks hooks_;
  PetWindowState s_;
  PetPaint paint_;
  qint64 sheetSerial_ = 0;
  // Differing pixels of two cells of the sheet image cellChangesSheet_ names, in image pixels
  // (null: the cells look the same).
  std::map<std::pair<int, int>, QRect> cellChanges_;
  qint64 cellChangesSheet_ = -1;
  double lastMoveAt_ = -1e18;
  TimerId tickTimer_ = 0;
  // The pending tick comes two display frames after the last one and takes a step for the
  // frame between.
  bool pairedTick_ = false;
  bool catchingUp_ = false;  // that step: its window move waits for the tick's own
  double lastTickAt_ = 0;
  // The pending tick comes later than the pace because nothing would change before it.
  bool stretched_ = false;
  RestKey restKey_{};
  double restAt_ = 0;
  TimerId waitHook_ = 0;
  // A stretched wait still ends by then, in case something changed what it was planned on
  // without a trace in its key.
  static constexpr qint64 kLongestStillMs = 2000;
  // A wait that ends on the second display frame: frames are 16 or 17 ms apart.
  static constexpr qint64 kStrideMs = 18;
  qint64 repaints_ = 0;
  bool overWasActive_ = false;
  quint64 sheetLoads_ = 0;
  bool firstFrameLogged_ = false;
};

}  // namespace kv
