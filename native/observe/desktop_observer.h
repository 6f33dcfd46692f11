#pragma once
// Desktop observation behind one interface; each platform supplies a backend. Every answer
// degrades to a fallback (nothing, empty, false, 0) instead of failing.

#include <memory>
#include <optional>
#include <vector>

#include "native/observe/desktop_rules.h"

namespace kv {

struct NativeContext;

class DesktopObserver {
 public:
  virtual ~DesktopObserver() = default;
  virtual std::optional<observe::WindowInfo> frontWindow() = 0;
  virtual std::vector<observe::WindowInfo> windowList() = 0;
  virtual bool foregroundBusy() = 0;
  virtual bool screenLocked() = 0;
  virtual double userIdleSeconds() = 0;
};

// For a platform (or a session) where nothing can be observed.
class NullDesktopObserver final : public DesktopObserver {
 public:
  std::optional<observe::WindowInfo> frontWindow() override { return std::nullopt; }
  std::vector<observe::WindowInfo> windowList() override { return {}; }
  bool foregroundBusy() override { return false; }
  bool screenLocked() override { return false; }
  double userIdleSeconds() override { return 0; }
};

// The backend of the platform this program was built for (defined in its platform folder).
std::unique_ptr<DesktopObserver> makeDesktopObserver();

// The monitors as the window system lists them now, in physical pixels with their scale.
std::vector<observe::Monitor> currentMonitors();

// The observer outlives the bridge's use of it: the host owns both.
void registerObserveCommands(NativeContext& ctx, DesktopObserver& observer);

}  // namespace kv
