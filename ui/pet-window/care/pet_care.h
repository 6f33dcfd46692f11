#pragma once
// What the user can do with the pet on the desktop: the interaction menu and its items,
// petting (by the menu or by rubbing the pointer over the pet), feeding, the fetch game with
// its ball, waking, member expressions, the pet's own need bubbles and the onboarding hint.
// Care actions are written to the service so that the phone app and the desktop keep one set
// of daily counts; without a binding or a pet they are only animated.

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

#include "common/loop.h"
#include "ui/engine/care_rules.h"
#include "ui/interact.h"
#include "ui/pet-window/care/care_menu.h"
#include "ui/pet-window/care/need_bubble.h"
#include "ui/pet-window/pet_window.h"

namespace kv {

class ApiClient;
class PetPerch;
class PetViews;

class PetCare final : public QObject, public PetOverlay {
  Q_OBJECT

 public:
  static constexpr qint64 HEARTS_MS = 1300;
  static constexpr qint64 ACT_HINT_MS = 2400, ACT_FAIL_MS = 2600;
  static constexpr qint64 ENOUGH_MS = 2000;  // "被摸够啦" after too many strokes
  static constexpr qint64 ASLEEP_MS = 2000, TIRED_MS = 2200;
  static constexpr qint64 WAKE_MS = 2000, WAKE_FAIL_MS = 2200;
  static constexpr qint64 EXPRESS_MS = 1800;
  static constexpr qint64 DND_MS = 3600000;
  static constexpr int NEEDS_PER_DAY = 3;
  static constexpr qint64 NEED_GAP_MS = 2 * 3600000LL;
  static constexpr qint64 NEED_MS = 20000;
  static constexpr double NEED_GAP = 16;  // px above the pet box
  static constexpr qint64 ONBOARD_AFTER_MS = 9000, ONBOARD_MS = 8000;

  PetCare(PetWindow& pet, PetPerch& perch, PetViews& views, ApiClient& api);
  ~PetCare() override;

  // The last interaction, for the lonely need.
  void touched();
  bool canPlay() const;

  // The interaction menu in the card (a double tap or a secondary click on the pet).
  void showMenu();
  void menuPicked(care::MenuItem item);

  // Writes a care action to the service; a successful one asks for a full sync next time.
  void doAct(const QString& action, int count = 1);
  void hearts();
  void petIt();
  void feed();
  void wakeUp();
  void expressNow();

  void throwBall();
  // The fetch game's frame: the ball rolls, the pet chases it and carries it back.
  void fetchStep(qint64 now);
  const std::optional<care::Ball>& ball() const { return ball_; }

  // After a sync that bubbled no notice: the pet may mention a need.
  void maybeNeedHint();
  void showNeed(const NeedHint& hint);
  // The need bubble's button: feed, play or pet.
  void needAnswered(const QString& action);

  // Once per application version, a while after start: how to reach the menu.
  void onboardOnce();

  // PetOverlay: the ball over the pet.
  void paintOver(QPainter& p) const override;

  CareMenu& menu() { return menu_; }
  int strokesWaiting() const { return strokeCount_; }

 signals:
  // The quiet item: do-not-disturb until that wall-clock time (ms), 0 to end it.
  void dndAsked(double untilWallMs);
  // The service woke the pet: its record says awake, do-not-disturb ends and the pet gets up.
  void woken();
  // A care action reached the service: the next sync asks for a full answer.
  void fullSyncWanted();
  // The trip item: the friends to visit.
  void tripAsked();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  bool asleep() const;
  void hint(const QString& text, qint64 ms);
  // A pointer move over the window without a press, in window and screen pixels.
  void pointerMoved(QPointF win, double screenX);
  void stroked();
  void sendStrokes();
  void watchAlong();
  void stopWatching();

  // The range the pet's centre can reach, and where it is now.
  double reachLo() const;
  double reachHi() const;
  double centreX() const;
  void pickReturn();
  void dropBall();
  // Where the ball is drawn now, and the part of the window that shows it.
  QRect ballRect() const;
  void ballMoved();

  PetWindow& pet_;
  PetPerch& perch_;
  PetViews& views_;
  ApiClient& api_;
  Loop& loop_;
  CareMenu menu_;
  NeedBubble need_;

  StrokeTracker stroke_;
  int strokeCount_ = 0;
  TimerId strokeTimer_ = 0;
  int strokeRun_ = 0;
  qint64 strokeRunAt_ = 0;  // wall clock

  std::optional<care::Ball> ball_;
  quint64 ballSerial_ = 0;  // one per throw: a late pointer answer finds its own game
  QRect ballShown_;
  // The ball as drawn at this radius and pixel ratio, made once: a frame only places it.
  mutable QImage ballPicture_;
  mutable double ballPictureR_ = 0, ballPictureDpr_ = 0;
  std::vector<qint64> ballPlays_;  // wall clock

  qint64 lastNeedAt_ = 0;  // wall clock
  int expressIndex_ = 0;
  TimerId heartsTimer_ = 0, onboardTimer_ = 0;
};

}  // namespace kv
