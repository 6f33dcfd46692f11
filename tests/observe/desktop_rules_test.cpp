/*
 * Tests the pure rules behind desktop observation: DPI scale, turning physical frames into logical
 * candidates with a minimum size, shell classes, video-player and screen-locker names, fullscreen
 * matching against monitors, idle time across tick wrap-around, and the foreground-busy decision.
 * FakeDesktop drives walkWindowList through ListWalk callbacks. It counts how many windows the
 * walk visits, so the walk's caps are checked as well as its result.
 */
#include "native/observe/desktop_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>

namespace kv::observe {
namespace {

const std::vector<Monitor> kOneMonitor = {{0, 0, 1920, 1080, 1}};

TEST(DesktopRules, ScaleNeverBelowOne) {
  const struct {
    unsigned dpi;
    double scale;
  } cases[] = {{0, 1}, {72, 1}, {96, 1}, {97, 97 / 96.0}, {120, 1.25}, {144, 1.5}, {192, 2}};
  // The scale is dpi divided by 96, never below 1: 0 and 72 give 1, and 120 gives 1.25.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(scaleForDpi(c.dpi), c.scale) << c.dpi;
}

TEST(DesktopRules, FrameBecomesLogicalAndSmallFramesDoNotCount) {
  // 150 %: 1200 x 600 physical at (300, 150).
  auto c = candidateFromFrame(7, {300, 150, 1500, 750}, 1.5);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->id, 7u);
  EXPECT_DOUBLE_EQ(c->x, 200);
  EXPECT_DOUBLE_EQ(c->y, 100);
  EXPECT_DOUBLE_EQ(c->width, 800);
  EXPECT_DOUBLE_EQ(c->height, 400);

  const struct {
    Frame f;
    double scale;
    bool ordinary;
  } cases[] = {
      {{0, 0, 159, 500}, 1, false},
      {{0, 0, 160, 500}, 1, true},
      {{0, 0, 500, 99}, 1, false},
      {{0, 0, 500, 100}, 1, true},
      {{0, 0, 320, 200}, 2, true},
      {{0, 0, 319, 200}, 2, false},
      {{-2560, -300, -2000, 200}, 1, true},  // a monitor left of and above the primary
      {{0, 0, 0, 0}, 1, false},
      {{50, 50, 10, 10}, 1, false},  // inverted
      {{0, 0, 1e9, 1e9}, 1, true},
      {{0, 0, 500, 500}, 0, false},
      {{0, 0, std::numeric_limits<double>::quiet_NaN(), 500}, 1, false},
  };
  // The logical minimum is 160 by 100, so 159 wide fails. At scale 2, 320x200 physical is exactly
  // 160x100 and 319 falls short. A zero scale, an empty or inverted frame and NaN are rejected,
  // while negative coordinates are fine.
  for (const auto& k : cases)
    EXPECT_EQ(candidateFromFrame(1, k.f, k.scale).has_value(), k.ordinary)
        << k.f.left << "," << k.f.top << " " << k.f.right << "," << k.f.bottom << " @" << k.scale;
}

TEST(DesktopRules, ShellClassesAreExact) {
  // Matching is exact and case-sensitive: a trailing space, a suffix or lower case fails.
  for (const char* name : {"Shell_TrayWnd", "Shell_SecondaryTrayWnd", "Progman", "WorkerW"})
    EXPECT_TRUE(isShellClass(name)) << name;
  for (const char* name : {"progman", "WorkerW ", "Shell_TrayWnd2", "", "Notepad"})
    EXPECT_FALSE(isShellClass(name)) << name;
}

TEST(DesktopRules, VideoPlayersByExecutableName) {
  const std::map<std::string, bool> cases = {
      {"PotPlayerMini64.exe", true},
      {"腾讯视频.exe", true},
      {"vlc", true},
      {"VLC.EXE", true},
      {"mpv", true},
      {"Video.UI.exe", true},
      {"Microsoft.Media.Player.exe", true},
      {"QyClient.exe", true},
      {"哔哩哔哩.exe", true},
      {"bilibili", true},
      {"mpc-hc64.exe", true},
      {"notepad.exe", false},
      {"mp-v.exe", false},
      {"", false},
      {"chrome", false},
  };
  // Names match with or without ".exe" and regardless of case ("vlc", "VLC.EXE"), but "mp-v.exe"
  // is not mpv.
  for (const auto& [exe, video] : cases) EXPECT_EQ(isVideoPlayer(exe), video) << exe;
}

TEST(DesktopRules, FullscreenWithinTwoLogicalPixelsOfSomeMonitor) {
  const std::vector<Monitor> two = {{0, 0, 1920, 1080, 1}, {-3840, 0, 3840, 2160, 2}};
  const struct {
    double x, y, w, h;
    bool full;
  } cases[] = {
      {0, 0, 1920, 1080, true},      {-2, 2, 1922, 1078, true},    {0, 0, 1923, 1080, false},
      {3, 0, 1920, 1080, false},     {-1920, 0, 1920, 1080, true},  // left monitor at 200 %
      {-3840, 0, 3840, 2160, false}, {0, 0, 1920, 1000, false},
  };
  // Fullscreen means each edge lies within 2 logical pixels of some monitor. (-2, 2, 1922, 1078)
  // ends at 1920 and 1080, while a width of 1923 overshoots by 3. The second monitor at scale 2
  // matches (-1920, 0, 1920, 1080), not its raw physical rectangle.
  for (const auto& k : cases) {
    Candidate c{1, k.x, k.y, k.w, k.h, "", false};
    EXPECT_EQ(classify(c, two).fullscreen, k.full) << k.x << "," << k.y << " " << k.w << "x" << k.h;
  }
  Candidate whole{1, 0, 0, 1920, 1080, "", false};
  // Without monitors only the candidate carrying the final flag counts as fullscreen, whatever its
  // size.
  EXPECT_FALSE(classify(whole, {}).fullscreen) << "no monitor list";
  Candidate hinted{1, 10, 10, 500, 500, "", true};
  EXPECT_TRUE(classify(hinted, {}).fullscreen);
}

TEST(DesktopRules, LockAppAndNamesAfterTheSeparator) {
  // baseName keeps what follows the last separator: the whole string when there is none, and empty
  // after a trailing one.
  EXPECT_EQ(baseName(R"(C:\Windows\SystemApps\LockApp.exe)", '\\'), "LockApp.exe");
  EXPECT_EQ(baseName("/usr/bin/vlc", '/'), "vlc");
  EXPECT_EQ(baseName("plain", '/'), "plain");
  EXPECT_EQ(baseName("dir/", '/'), "");
  for (const char* n : {"LockApp.exe", "lockapp.exe", "LOCKAPP.EXE", "lOcKaPp.ExE"})
    EXPECT_TRUE(isLockApp(n)) << n;
  for (const char* n : {"LockApp", "LockApp.exe ", "xLockApp.exe", ""})
    EXPECT_FALSE(isLockApp(n)) << n;

  for (const char* n :
       {"i3lock", "xsecurelock", "XScreenSaver", "cinnamon-screen", "kscreenlocker_g"})
    EXPECT_TRUE(isScreenLockerName(n)) << n;
  for (const char* n : {"", "i3", "lock", "xss-lock", "xterm", "openbox"})
    EXPECT_FALSE(isScreenLockerName(n)) << n;
}

TEST(DesktopRules, IdleSurvivesTickWrapAround) {
  // Ticks are 32-bit: 100 minus 0xFFFFFF9C wraps to 200 ms, giving 0.2 seconds.
  EXPECT_DOUBLE_EQ(idleSecondsFromTicks(5000, 2500), 2.5);
  EXPECT_DOUBLE_EQ(idleSecondsFromTicks(100, 0xFFFFFF9Cu), 0.2);  // wrapped 200 ms ago
  EXPECT_DOUBLE_EQ(idleSecondsFromTicks(7, 7), 0);
}

TEST(DesktopRules, ForegroundBusy) {
  const WindowInfo full{1, 0, 0, 1920, 1080, false, true};
  const WindowInfo normal{1, 0, 0, 800, 600, true, false};
  // States 2 to 4 are busy even with no window info; other states are not busy for the normal
  // window. The full window is busy with state 5 or with no state at all.
  for (int state : {2, 3, 4}) EXPECT_TRUE(foregroundBusy(state, std::nullopt)) << state;
  for (int state : {0, 1, 5, 6, -1}) EXPECT_FALSE(foregroundBusy(state, normal)) << state;
  EXPECT_TRUE(foregroundBusy(5, full));
  EXPECT_TRUE(foregroundBusy(std::nullopt, full));  // the query failed
  EXPECT_FALSE(foregroundBusy(std::nullopt, std::nullopt));
  EXPECT_FALSE(foregroundBusy(std::nullopt, normal)) << "a video player in a window is not busy";
}

// A z-order of fake windows: ids 1..n front to back.
struct FakeDesktop {
  // Windows have ids 1 to count, front to back; count 0 makes an empty desktop.
  int count = 0;
  // tools must be skipped without being tested; for plain ids, test returns no candidate.
  std::set<std::uint64_t> tools, plain;  // plain: not ordinary
  // Counts each window that first or next handed to the walk.
  int visited = 0;
  ListWalk walk() {
    ListWalk w;
    w.first = [this] { return count ? ++visited, std::uint64_t(1) : 0; };
    w.next = [this](std::uint64_t id) -> std::uint64_t {
      // next after the last id returns 0, which ends the list.
      if (int(id) >= count) return 0;
      ++visited;
      return id + 1;
    };
    w.isToolWindow = [this](std::uint64_t id) { return tools.count(id) > 0; };
    w.test = [this](std::uint64_t id) -> std::optional<Candidate> {
      // The walk must check isToolWindow before calling test.
      if (tools.count(id)) ADD_FAILURE() << "tool window " << id << " was tested";
      if (plain.count(id)) return std::nullopt;
      // The candidate's x equals its id, and only id 2 carries the executable "vlc".
      return Candidate{id, double(id), 0, 1920, 1080, id == 2 ? "vlc" : "", false};
    };
    return w;
  }
};

TEST(DesktopRules, WindowListOrderCapsAndSkips) {
  FakeDesktop d;
  d.count = 30;
  d.tools = {3};
  d.plain = {4};
  auto list = walkWindowList(d.walk(), kOneMonitor);
  // Of 30 windows, 3 is a tool window and 4 is not ordinary, so the 24 kept end with id 26.
  // visited of 26 shows the walk stops at the 24th kept window.
  ASSERT_EQ(list.size(), 24u);
  EXPECT_EQ(list[0].id, 1u);
  EXPECT_EQ(list[1].id, 2u);
  EXPECT_EQ(list[2].id, 5u);
  EXPECT_EQ(list[23].id, 26u);
  // Window 1 at x 1 is within the two-pixel tolerance of the single 1920x1080 monitor.
  EXPECT_TRUE(list[0].fullscreen);
  EXPECT_FALSE(list[2].fullscreen);  // x is 5
  EXPECT_TRUE(list[1].video);
  EXPECT_EQ(d.visited, 26) << "stops as soon as 24 are kept";

  FakeDesktop many;
  many.count = 1000;
  // Only 401 and 402 are ordinary, yet the result holds only 401 and visited is 401, so the walk
  // examines at most 401 windows.
  for (std::uint64_t i = 1; i <= 1000; ++i)
    if (i != 401 && i != 402) many.plain.insert(i);
  auto far = walkWindowList(many.walk(), kOneMonitor);
  ASSERT_EQ(far.size(), 1u) << "examines 401 windows and no more";
  EXPECT_EQ(far[0].id, 401u);
  EXPECT_EQ(many.visited, 401);

  FakeDesktop empty;
  // first returns 0 at once, so nothing is tested and the list is empty.
  EXPECT_TRUE(walkWindowList(empty.walk(), kOneMonitor).empty());
}

}  // namespace
}  // namespace kv::observe
