#pragma once
// The click-through poller: lets each transparent window take the mouse only while the cursor
// is over one of its reported rectangles, keeps the pet window taking it during a drag, and
// ends a drag whose button release the pet window never saw with one `pet-mouse-up`. Where
// the window system can confine a window's input to the rectangles itself, it hands them over
// instead, and passes only when something it reads changes or a drag is on.

#include "common/bridge_port.h"
#include "common/loop.h"
#include "native/host/context.h"
#include "native/windows/pointer.h"
#include "native/windows/window_shell.h"

namespace kv {

enum class Through { Undecided, Passes, Takes, Shaped };

class ClickThroughPoller {
 public:
  static constexpr qint64 kNearMs = 20;
  static constexpr qint64 kFarMs = 120;
  static constexpr qint64 kFarEarlyMs = 30;  // covers a resting frame loop's 90-102 ms pace
  // With both windows shaped and no drag, a pass comes at a change of what it reads, or
  // after this long (a quarter less when another wake-up comes) for a change of scale.
  static constexpr qint64 kShapedMs = 2000;
  static constexpr double kFallbackWidth = 260;
  static constexpr double kFallbackHeight = 300;

  ClickThroughPoller(WindowShell& shell, PointerSource& pointer, PetState& state, BridgePort& bus,
                     Loop& loop);
  ~ClickThroughPoller();
  ClickThroughPoller(const ClickThroughPoller&) = delete;
  ClickThroughPoller& operator=(const ClickThroughPoller&) = delete;

  // Polls until destroyed; the first pass comes one period after the start.
  void start();
  // One pass over both windows.
  void poll();
  // The wait before the next pass.
  qint64 period() const;

  Through state(Which w) const { return w == Which::Pet ? pet_ : visitor_; }
  bool far() const { return far_; }
  // The window's input state was changed elsewhere; the next pass applies the wanted one.
  void forget(Which w) {
    (w == Which::Pet ? pet_ : visitor_) = Through::Undecided;
    changed();
  }
  // Something a pass reads (a window's place or visibility, its rectangles, the drag) has
  // changed: a poller that needs no cursor makes a pass now.
  void changed();
  // No window needs the cursor watched: passes come at changes only.
  bool idle() const { return idle_; }

 private:
  void schedule();
  void pollVisitor();
  void pollPet();
  std::optional<PointXY> cursorIn(Which w);
  void apply(Which w, Through& current, Through wanted);

  WindowShell& shell_;
  PointerSource& pointer_;
  PetState& state_;
  BridgePort& bus_;
  Loop& loop_;
  Through pet_ = Through::Undecided;
  Through visitor_ = Through::Undecided;
  bool far_ = false;
  bool idle_ = false;
  bool passing_ = false;
  bool paced_ = true;  // the next pass keeps the pace: the last read the cursor or a drag
  TimerId timer_ = 0;
  // The cursor is read at most once per pass.
  std::optional<std::optional<ScreenPoint>> cursor_;
};

// Re-asserts always on top every 2 s, standing back while another program is full screen.
class TopmostKeeper {
 public:
  static constexpr qint64 kPeriodMs = 2000;

  TopmostKeeper(WindowShell& shell, Loop& loop) : shell_(shell), loop_(loop) {}
  ~TopmostKeeper();
  TopmostKeeper(const TopmostKeeper&) = delete;
  TopmostKeeper& operator=(const TopmostKeeper&) = delete;

  void start();
  void keep();

 private:
  WindowShell& shell_;
  Loop& loop_;
  TimerId timer_ = 0;
};

}  // namespace kv
