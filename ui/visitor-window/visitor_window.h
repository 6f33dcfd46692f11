#pragma once
// The visitor window: friends' pets that come to see the user's pet walk in along the bottom of
// the work area, at most two at a time, greet it, stay a while and walk back out. Arrivals wait
// in a queue; the window is hidden whenever nobody is on screen, and takes the mouse only over
// the guests, their tags and the card.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "common/loop.h"
#include "ui/actor/box_geometry.h"
#include "ui/actor/frame_pacer.h"
#include "ui/actor/hit_reporter.h"
#include "ui/actor/look_loader.h"
#include "ui/actor/sprite_actor.h"
#include "ui/actor/window_mover.h"
#include "ui/api/client.h"
#include "ui/native/gateway.h"
#include "ui/visitor-window/tags.h"
#include "ui/visitor-window/visitor_card.h"
#include "ui/visitor-window/visitor_rules.h"

class QScreen;

namespace kv {

class VisitorWindow;

// The drawing surface `stage`: paints the guests and takes clicks on their boxes.
class VisitorStage final : public QWidget {
 public:
  VisitorStage(VisitorWindow& controller, QWidget* window);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  VisitorWindow& controller_;
};

class VisitorWindow final : public QObject,
                            public actor::FramePacer<int>::Client,
                            public visitor::GuestLookup {
  Q_OBJECT

 public:
  enum class Phase { off, in, stay, out };
  static constexpr qint64 SCREENS_SETTLE_MS = 150;  // a mode switch sends several notices

  struct Guest {
    quint64 id = 0;
    VisitRecord visit;
    bool drawn = false;  // its look loaded
    actor::SpriteActor actor;
    double happyFrom = 0;   // monotonic ms
    double happyUntil = 0;  // monotonic ms
  };

  // `window`: the visitor window (label `visitor`) the stage, tags and card live in.
  VisitorWindow(QWidget* window, Native& native, ApiClient& api, sprite::ImageLoader& images,
                Loop& loop);
  ~VisitorWindow() override;

  // `visitor-arrive`: joins the queue; the next group starts when nobody is on screen.
  void arrive(const visitor::VisitorArrival& arrival);
  // `desktop-session-revoked`: everyone vanishes at once, nobody walks out.
  void revoke();
  // A screen changed (resolution, work area, scale, added or removed): once things settle,
  // the guests and those waiting keep to the pet's new floor.
  void screensChanged();

  Phase phase() const { return phase_; }
  const std::deque<visitor::VisitorArrival>& queue() const { return queue_; }
  const std::vector<std::unique_ptr<Guest>>& guests() const { return guests_; }
  double winX() const { return winX_; }
  double winY() const { return winY_; }
  int dir() const { return dir_; }
  double targetX() const { return targetX_; }
  double exitX() const { return exitX_; }
  double stayMs() const { return stayMs_; }
  qint64 stayUntil() const { return stayUntil_; }
  bool windowShown() const { return shown_; }
  actor::BoxGeometry boxOf(size_t index) const;

  visitor::VisitorCard& card() { return card_; }
  visitor::VisitorTags& tags() { return tags_; }
  QWidget* stage() const { return stage_.data(); }

  // `pet-place`: where the user's pet and its views lie on screen. The pet's window lies below
  // this one: the clicks there are the pet's, tags give way to its views, and guests coming
  // while it is away stop clear of its trip note.
  void petPlace(const QJsonValue& payload);

  // A click on the stage at a window point: while staying, the card of the drawn guest there.
  void pressAt(QPointF at);
  // Opens the card of the guest at `index`.
  void showCard(size_t index);
  void paint(QPainter& p) const;

  // GuestLookup
  const VisitRecord* visitOf(quint64 guest) const override;
  bool drawn(quint64 guest) const override;

  // FramePacer client
  void frame(qint64 now) override;
  actor::Pace pace() const override;
  std::optional<double> stillFor(double) const override { return std::nullopt; }
  int restKey(double) const override { return 0; }

 private:
  void next();
  double dprAt(const WorkArea& area) const;
  void followScreen(QScreen* screen);
  void toNewFloor(const WorkArea& area);
  void prepared(quint64 serial);
  void start();
  void walk(double now);
  void arrived(double now);
  void leave(double now);
  void gone();
  void draw(double now);
  void reportHits();
  // The pet's rectangles (its box and views), and its views alone, in window pixels.
  std::vector<QRectF> petHoles() const;
  std::vector<QRectF> petViewsHere() const;
  void renderTags();
  void show(bool visible);
  void happy(quint64 guest, double now);
  Guest* guestById(quint64 id) const;

  QPointer<QWidget> window_;
  Native& native_;
  Loop& loop_;
  sprite::ImageLoader& images_;
  actor::LookLoader looks_;
  actor::WindowMover mover_;
  actor::HitReporter hits_;
  QPointer<VisitorStage> stage_;
  visitor::VisitorTags tags_;
  visitor::VisitorCard card_;
  actor::FramePacer<int> pacer_;

  std::deque<visitor::VisitorArrival> queue_;
  std::vector<std::unique_ptr<Guest>> guests_;
  WorkArea area_;
  double unit_ = 2;
  double petX_ = 0;
  double winX_ = 0, winY_ = 0;
  int dir_ = -1;
  Phase phase_ = Phase::off;
  double targetX_ = 0, exitX_ = 0;
  qint64 stayUntil_ = 0;  // wall ms
  double phaseStart_ = 0;
  double stayMs_ = visitor::STAY_MS;
  bool preparing_ = false;
  int waiting_ = 0;     // looks still loading for the group being prepared
  quint64 serial_ = 0;  // a revocation drops the loads of the group being prepared
  quint64 nextGuest_ = 0;
  bool shown_ = false;
  bool styled_ = false;  // the style sheet is set
  TimerId screensTimer_ = 0;
  // The last pet-place, screen pixels; nothing while nobody is on screen.
  std::optional<QRectF> petBox_;
  std::vector<QRectF> petViews_;
  bool petAway_ = false;
};

}  // namespace kv
