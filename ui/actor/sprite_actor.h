#pragma once
// One drawn pet: its look, the play it shows and since when, the way it faces, a landing
// squash, and the frame timing and transforms that turn these into one frame's draw options.
// Each frame it works out what it shows and where the picture changed, so that a window
// repaints only that; painting draws the last frame worked out and changes nothing.

#include <QRect>
#include <QRegion>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ui/actor/box_geometry.h"
#include "ui/actor/look.h"
#include "ui/engine/choreo.h"
#include "ui/sprite/draw.h"

class QPainter;

namespace kv::actor {

// How long the frames of a play show: at least minMs each; defaultMs when the play names no
// interval of its own.
struct FramePace {
  double minMs = 80;
  double defaultMs = 300;
};

// In the hand the pet swings; in the air it leans with its speed and stretches with its lift.
struct AirPose {
  bool held = false;
  double angle = 0;  // the swing's, while held
  double lift = 0;
  double vx = 0;
};

// What the actor shows; a frame repaints only when this changes.
struct ActorPaint {
  bool visible = false;
  sprite::DrawOptions draw;
  qint64 lookKey = 0;  // changes whenever another look is put in place
  bool operator==(const ActorPaint&) const = default;
};

class SpriteActor {
 public:
  static constexpr double LAND_STEP_MS = 60;

  SpriteActor();

  // Sheet, frame lists, outfits and choreography change together.
  void setLook(Look look);
  const Look& look() const { return look_; }
  qint64 lookKey() const { return lookKey_; }

  void startPlay(engine::Play play, double start, FramePace pace = {});
  const engine::Play& play() const { return play_; }
  double playStart() const { return playStart_; }
  // 1: facing right; -1: facing left, drawn mirrored.
  void face(int dir) { dir_ = dir < 0 ? -1 : 1; }
  int dir() const { return dir_; }
  // A landing squash (6-number steps, one per LAND_STEP_MS from `start`); it ends by itself.
  void land(std::vector<double> steps, double start);
  bool landing() const { return landSteps_.size() >= 6; }
  const std::vector<double>& landSteps() const { return landSteps_; }

  // The play's frame list (never empty) and how long each frame shows.
  struct FrameTiming {
    const std::vector<int>* list;
    double interval;
  };
  FrameTiming frameTiming() const;
  int frameNow(double now) const;
  // The next time after `now` at which another frame shows; infinity for a single frame.
  double nextFrameChange(double now) const;

  // Works out what `now` shows in `box` (null: nothing, the pet is not on show), with the air
  // pose when in the hand or the air. Returns where the picture changed (possibly nowhere
  // visible, an empty region), or nullopt when the frame is the same as the last one.
  std::optional<QRegion> update(double now, const BoxGeometry* box,
                                const std::optional<AirPose>& air = std::nullopt);
  const ActorPaint& lastPaint() const { return paint_; }

  // Where the picture changes when only the frame does: the cells' differing pixels mapped
  // into the window (an empty rectangle when the two cells look the same); nullopt when more
  // than the frame changed.
  std::optional<QRect> frameChangeBounds(const ActorPaint& from, const ActorPaint& to);

  // Draws the last frame worked out.
  void paint(QPainter& p) const;

 private:
  sprite::DrawOptions compose(double now, const BoxGeometry& box,
                              const std::optional<AirPose>& air);
  QRect bounds(const ActorPaint& p, const std::vector<QRect>& outfits) const;  // outfits included
  std::vector<QRect> outfitBounds(const ActorPaint& p) const;

  Look look_;
  qint64 lookKey_ = 0;
  engine::Play play_;
  double playStart_ = 0;
  FramePace pace_;
  int dir_ = 1;
  std::vector<double> landSteps_;
  double landStart_ = 0;
  ActorPaint paint_;
  // Where the last frame's picture and its outfit layers lie, as drawn with the look of then.
  QRect paintedBounds_;
  std::vector<QRect> paintedOutfits_;
  // Differing pixels of two cells of the sheet image cellChangesSheet_ names, in image pixels
  // (null: the cells look the same).
  std::map<std::pair<int, int>, QRect> cellChanges_;
  qint64 cellChangesSheet_ = -1;
  // The play's frames as last drawn, copied while they repeat.
  mutable sprite::DrawnFrames drawn_;
};

}  // namespace kv::actor
