/*
 * Pure rules that each backend applies to raw window-system data, with no system calls, so each
 * can be tested with made-up values. Frames are divided by a scale into logical pixels and
 * filtered by size, and names are lower-cased in ASCII and matched against fixed tables.
 * walkWindowList drives a backend's enumeration callbacks and turns the windows it keeps into
 * WindowInfo records, each flagged for video and full screen.
 */
#include "native/observe/desktop_rules.h"

#include <array>
#include <cmath>

namespace kv::observe {

namespace {

constexpr std::array<std::string_view, 4> kShellClasses = {
    "Shell_TrayWnd", "Shell_SecondaryTrayWnd", "Progman", "WorkerW"};

// Tested in this order; the first hit decides.
constexpr std::array<std::string_view, 22> kVideoFragments = {
    "iina",         "vlc",       "quicktime", "mpv",     "infuse",   "movist",
    "elmedia",      "potplayer", "kmplayer",  "mpc-hc",  "wmplayer", "video.ui",
    "media.player", "qqlive",    "腾讯视频",  "爱奇艺",  "qyclient", "iqiyi",
    "优酷",         "youku",     "哔哩哔哩",  "bilibili"};

// Compared whole, or by their first kCommLength bytes when the name read is exactly that long (see
// isScreenLockerName).
constexpr std::array<std::string_view, 15> kLockers = {"i3lock",
                                                       "slock",
                                                       "xsecurelock",
                                                       "xlock",
                                                       "xtrlock",
                                                       "alock",
                                                       "slimlock",
                                                       "xscreensaver",
                                                       "xscreensaver-gfx",
                                                       "light-locker",
                                                       "gnome-screensaver",
                                                       "mate-screensaver",
                                                       "cinnamon-screensaver",
                                                       "xfce4-screensaver",
                                                       "kscreenlocker_greet"};

// /proc/<pid>/comm keeps only this many bytes of a name.
constexpr std::size_t kCommLength = 15;

bool finite(const Frame& f) {
  return std::isfinite(f.left) && std::isfinite(f.top) && std::isfinite(f.right) &&
         std::isfinite(f.bottom);
}

}  // namespace

// Example: 144 dpi gives 1.5, while 0 and 96 both give 1.0, so a failed dpi query never makes the
// divisor smaller than one.
double scaleForDpi(unsigned dpi) { return (dpi < 97 ? 96.0 : double(dpi)) / 96.0; }

std::optional<Candidate> candidateFromFrame(std::uint64_t id, const Frame& frame, double scale) {
  // A zero, negative or NaN scale would make the division below meaningless, so it yields nothing
  // rather than an infinite or flipped size.
  if (!finite(frame) || !std::isfinite(scale) || scale <= 0) return std::nullopt;
  Candidate c;
  c.id = id;
  // Example: a frame from 0 to 1920 across and 0 to 1080 down, at scale 1.5, gives 1280 by 720; an
  // inverted frame gets a negative size and fails the minimum check below.
  c.width = (frame.right - frame.left) / scale;
  c.height = (frame.bottom - frame.top) / scale;
  if (c.width < kMinWidth || c.height < kMinHeight) return std::nullopt;
  c.x = frame.left / scale;
  c.y = frame.top / scale;
  return c;
}

bool isShellClass(std::string_view className) {
  for (auto c : kShellClasses)
    if (className == c) return true;
  return false;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return out;
}

bool isVideoPlayer(std::string_view exe) {
  if (exe.empty()) return false;
  const std::string lower = asciiLower(exe);
  // Substring match on the lower-cased name: ASCII letters are folded, other fragments must match
  // byte for byte, and a fragment anywhere in the name counts.
  for (auto fragment : kVideoFragments)
    if (lower.find(fragment) != std::string::npos) return true;
  return false;
}

bool coversMonitor(const Candidate& c, const std::vector<Monitor>& monitors) {
  for (const Monitor& m : monitors) {
    if (!(m.scale > 0)) continue;
    // Each monitor is converted by its own scale, e.g. 2880 by 1800 at scale 2 becomes 1440 by
    // 900; a window at logical (1, 0) with that size is still within the tolerance of 2.
    const double mx = m.x / m.scale, my = m.y / m.scale;
    const double mw = m.width / m.scale, mh = m.height / m.scale;
    if (std::abs(mx - c.x) <= kFullscreenTolerance && std::abs(my - c.y) <= kFullscreenTolerance &&
        std::abs(mw - c.width) <= kFullscreenTolerance &&
        std::abs(mh - c.height) <= kFullscreenTolerance)
      return true;
  }
  return false;
}

WindowInfo classify(const Candidate& c, const std::vector<Monitor>& monitors) {
  WindowInfo w;
  w.id = c.id;
  w.x = c.x;
  w.y = c.y;
  w.width = c.width;
  w.height = c.height;
  w.video = isVideoPlayer(c.exe);
  // The window system's own full-screen flag wins; the geometry test only adds cases.
  w.fullscreen = c.fullscreenHint || coversMonitor(c, monitors);
  return w;
}

std::string baseName(std::string_view path, char separator) {
  const auto cut = path.rfind(separator);
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool isLockApp(std::string_view exe) { return asciiLower(exe) == "lockapp.exe"; }

double idleSecondsFromTicks(std::uint32_t now, std::uint32_t lastInput) {
  // Unsigned subtraction wraps, so now 5 and lastInput 0xFFFFFFFB still give 10 ms, that is 0.01
  // s.
  return double(std::uint32_t(now - lastInput)) / 1000.0;
}

bool isBusyNotificationState(int state) { return state == 2 || state == 3 || state == 4; }

bool foregroundBusy(std::optional<int> notificationState, const std::optional<WindowInfo>& front) {
  if (notificationState && isBusyNotificationState(*notificationState)) return true;
  return front && front->fullscreen;
}

std::vector<WindowInfo> walkWindowList(const ListWalk& walk, const std::vector<Monitor>& monitors) {
  std::vector<Candidate> kept;
  int examined = 0;
  for (std::uint64_t w = walk.first(); w != 0; w = walk.next(w)) {
    // Counted before the tool-window test, so tool windows use up the examination budget too.
    ++examined;
    if (!walk.isToolWindow(w)) {
      if (auto c = walk.test(w)) {
        kept.push_back(std::move(*c));
        if (int(kept.size()) >= kMaxListed) break;
      }
    }
    if (examined >= kMaxExamined) break;
  }
  std::vector<WindowInfo> out;
  out.reserve(kept.size());
  for (const Candidate& c : kept) out.push_back(classify(c, monitors));
  return out;
}

bool isScreenLockerName(std::string_view exe) {
  const std::string lower = asciiLower(exe);
  if (lower.empty()) return false;
  for (auto name : kLockers) {
    if (lower == name) return true;
    // A name of exactly 15 bytes matches a longer table entry that starts with it, since /proc cut
    // the name there; a 20-character entry is found from its first 15.
    if (lower.size() == kCommLength && name.size() > kCommLength &&
        name.substr(0, kCommLength) == lower)
      return true;
  }
  return false;
}

}  // namespace kv::observe
