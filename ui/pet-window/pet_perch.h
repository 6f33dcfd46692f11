#pragma once
// Perching and screen awareness of the pet window: climbing onto the front window, following
// it, falling off, lying on a video player, keeping a window the user put the pet on, and
// hiding at the screen edge while the foreground is busy.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "common/loop.h"
#include "common/records.h"
#include "ui/interact.h"

class QScreen;

namespace kv {

class PetWindow;

class PetPerch final : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 WATCH_MS = 400;
  static constexpr qint64 CANDIDATE_MS = 500;  // a new front window must stay this long
  static constexpr qint64 SCREEN_MS = 5000;
  static constexpr qint64 AREA_MS = 30000;
  static constexpr qint64 SCREENS_SETTLE_MS = 150;  // a mode switch sends several notices
  static constexpr double FOLLOW_LIMIT = 60;        // a perch that moved this far was dragged away
  static constexpr qint64 FALL_HINT_MS = 1800;
  static const QString kFallText;

  explicit PetPerch(PetWindow& pet);
  ~PetPerch() override;

  // Starts the repeating watches (perch, screen, work area); the pet's boot starts them.
  void start();

  void watchWindow();
  void watchPlaced();
  void fall(bool say);
  // Refreshes the work area; brings a pet on the floor back when its monitor went away.
  void refreshArea();
  void watchScreen();
  // A monitor came, went or changed size, scale or work area: the pet takes the new floor.
  void screensChanged();

  // The pet is being lifted: it does not jump back by itself onto the window it was taken
  // from, or onto the last front window when it stood on the floor.
  void lifting();
  // The user put the pet on a perch: no candidate or skipped window is left from before.
  void placedByHand();
  // The front window the pet does not climb until another came to the front.
  qint64 skippedWindow() const { return skipFront_; }
  void skipWindow(qint64 id) { skipFront_ = id; }
  // No climbing until the wall-clock time `until` (a card that did not fit above the pet).
  void pauseUntil(double until) { pausedUntil_ = until; }
  // Lie on window `id` as on a video player while it stays in front (0: none).
  void watchAlong(qint64 id) { watchWith_ = id; }
  qint64 watchingAlong() const { return watchWith_; }

 signals:
  void hint(const QString& text, qint64 ms);  // a short hint bubble
  void busyEnded();                           // release what was held while hidden
  void dndRanOut();                           // its end passed while the pet sleeps

 private:
  struct Candidate {
    qint64 id = 0;
    qint64 since = 0;  // wall-clock ms
  };

  bool watchBlocked() const;
  void onFront(const std::optional<WindowRecord>& front);
  void decide(const std::optional<WindowRecord>& front, const WorkArea& nextArea);
  void onPlacedList(const std::vector<WindowRecord>& list);
  void onScreen(bool busy);
  void rescueOffScreen();
  void toNewFloor();
  void followScreen(QScreen* screen);
  void every(qint64 ms, TimerId& slot, void (PetPerch::*fn)());

  PetWindow& pet_;
  std::optional<Candidate> candidate_;
  qint64 skipFront_ = 0;
  qint64 lastFrontId_ = 0;
  qint64 watchWith_ = 0;
  double pausedUntil_ = 0;  // wall-clock ms
  TimerId watchTimer_ = 0, screenTimer_ = 0, areaTimer_ = 0, screensTimer_ = 0;
};

}  // namespace kv
