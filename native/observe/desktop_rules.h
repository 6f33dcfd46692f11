#pragma once
// The platform-independent rules of desktop observation: which windows count, how their
// frames become logical pixels, full-screen and video-player detection, and the caps of the
// window list. Plain C++ only: the Windows backend is also built without Qt.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::observe {

inline constexpr int kMaxExamined = 401;  // top-level windows looked at per window list
inline constexpr int kMaxListed = 24;     // records answered per window list
inline constexpr double kMinWidth = 160;  // logical pixels
inline constexpr double kMinHeight = 100;
inline constexpr double kFullscreenTolerance = 2;

// A monitor's full bounds in physical pixels and its scale factor.
struct Monitor {
  double x = 0, y = 0, width = 0, height = 0, scale = 1;
};

// A window's visible frame in physical pixels (right and bottom exclusive).
struct Frame {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// What the ordinary-window test yields: logical position and size plus the executable name
// (UTF-8, empty when unknown).
struct Candidate {
  std::uint64_t id = 0;
  double x = 0, y = 0, width = 0, height = 0;
  std::string exe;
  bool fullscreenHint = false;  // the window system itself says the window is full-screen
};

struct WindowInfo {
  std::uint64_t id = 0;
  double x = 0, y = 0, width = 0, height = 0;
  bool video = false, fullscreen = false;
  bool operator==(const WindowInfo&) const = default;
};

// Window scale from a dpi: anything below 97 counts as 96, so the scale is never below 1.
double scaleForDpi(unsigned dpi);

// The frame in logical pixels, or nothing when it is too small to be an ordinary window
// (or not a sane rectangle at all).
std::optional<Candidate> candidateFromFrame(std::uint64_t id, const Frame& frame, double scale);

// Desktop-shell window classes that never count (exact, case-sensitive).
bool isShellClass(std::string_view className);

// The executable name lower-cased contains a known video player's name fragment.
bool isVideoPlayer(std::string_view exe);

// Some monitor's bounds, in that monitor's own logical pixels, are within the tolerance of
// the window's position and size.
bool coversMonitor(const Candidate& c, const std::vector<Monitor>& monitors);

WindowInfo classify(const Candidate& c, const std::vector<Monitor>& monitors);

// The part of a path after the last separator.
std::string baseName(std::string_view path, char separator);

// The lock screen's executable, ignoring the case of ASCII letters.
bool isLockApp(std::string_view exe);

// Seconds between two readings of a 32-bit millisecond tick counter that may have wrapped.
double idleSecondsFromTicks(std::uint32_t now, std::uint32_t lastInput);

// Notification states that mean busy: busy, full-screen Direct3D, presentation mode.
bool isBusyNotificationState(int state);

// Busy when the notification state says so; otherwise the front window's full-screen flag.
bool foregroundBusy(std::optional<int> notificationState, const std::optional<WindowInfo>& front);

// The window-list walk: visits windows front to back through `next` (0 ends the chain),
// examines at most kMaxExamined, skips tool windows, keeps what `test` accepts and stops at
// kMaxListed records; then classifies them.
struct ListWalk {
  std::function<std::uint64_t()> first;
  std::function<std::uint64_t(std::uint64_t)> next;
  std::function<bool(std::uint64_t)> isToolWindow;
  std::function<std::optional<Candidate>(std::uint64_t)> test;
};
std::vector<WindowInfo> walkWindowList(const ListWalk& walk, const std::vector<Monitor>& monitors);

// Executable names of X11 screen lockers (matched exactly, after lower-casing).
bool isScreenLockerName(std::string_view exe);

// ASCII lower-casing; other bytes (UTF-8 sequences) are kept as they are.
std::string asciiLower(std::string_view s);

}  // namespace kv::observe
