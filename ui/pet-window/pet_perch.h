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

namespace kv {

class PetWindow;

class PetPerch final : public QObject {
 public:
  static constexpr qint64 WATCH_MS = 400;
  static constexpr qint64 CANDIDATE_MS = 500;  // a new front window must stay this long
  static constexpr qint64 SCREEN_MS = 5000;
  static constexpr qint64 AREA_MS = 30000;
  static constexpr double FOLLOW_LIMIT = 60;  // a perch that moved this far was dragged away
  static constexpr double DIRECT_LIFT = 4;    // above this a move needs physics
  static constexpr double VIDEO_INSET = 6;
  static constexpr double HIDE_SHARE = 0.55;  // of the box width beyond the range end
  static constexpr qint64 FALL_HINT_MS = 1800;
  static const QString kFallText;

  struct Candidate {
    qint64 id = 0;
    qint64 since = 0;  // wall-clock ms
  };

  explicit PetPerch(PetWindow& pet);
  ~PetPerch() override;

  // Starts the repeating watches (perch, screen, work area); the pet's boot calls it.
  void start();

  void watchWindow();
  void watchPlaced();
  void fall(bool say);
  void jumpTo(const Perch& next);
  // Refreshes the work area; brings a pet on the floor back when its monitor went away.
  void refreshArea();
  void watchScreen();

  // Perch watch state; the drag reads and clears some of it.
  std::optional<Candidate> candidate;
  qint64 skipFront = 0;
  qint64 lastFrontId = 0;
  qint64 watchWith = 0;
  double perchPausedUntil = 0;  // wall-clock ms

  // Filled by the bubble, card, notice and session concerns; each may stay empty.
  std::function<void(const QString& text, qint64 ms)> say;  // a short hint bubble
  std::function<bool()> bubbleShown;
  std::function<void()> hideBubbleAndCard;
  std::function<void()> busyEnded;  // release what was held while hidden
  // Do-not-disturb ran out while asleep. Without a handler the stored end is cleared and the
  // pet wakes unless its record says it sleeps.
  std::function<void()> endDnd;

 private:
  bool watchBlocked() const;
  void onFront(const std::optional<WindowRecord>& front);
  void decide(const std::optional<WindowRecord>& front, const WorkArea& nextArea);
  void onPlacedList(const std::vector<WindowRecord>& list);
  void follow(const Perch& next);
  void onScreen(bool busy);
  void rescueOffScreen();
  void every(qint64 ms, TimerId& slot, void (PetPerch::*fn)());

  PetWindow& pet_;
  TimerId watchTimer_ = 0, screenTimer_ = 0, areaTimer_ = 0;
};

}  // namespace kv
