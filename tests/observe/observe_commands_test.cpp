// The bridge commands over a scripted observer: record shapes, nulls and empty answers.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "native/host/context.h"
#include "native/observe/desktop_observer.h"

namespace kv {
namespace {

// Each question is answered straight from a public field, so a test changes an answer by assigning
// the field before its next call. The defaults give no front window, an empty list, false for busy
// and locked, and zero idle seconds.
struct ScriptedObserver : DesktopObserver {
  std::optional<observe::WindowInfo> front;
  std::vector<observe::WindowInfo> list;
  bool busy = false, locked = false;
  double idle = 0;
  std::optional<observe::WindowInfo> frontWindow() override { return front; }
  std::vector<observe::WindowInfo> windowList() override { return list; }
  bool foregroundBusy() override { return busy; }
  bool screenLocked() override { return locked; }
  double userIdleSeconds() override { return idle; }
};

// SetUp registers the observe commands against the context and the scripted observer, so every
// bridge call a test makes reaches the fields of this fixture's own observer.
struct Fixture : ::testing::Test {
  Bridge bridge;
  PetState state;
  WindowRegistry windows;
  ManualLoop loop;
  NativeContext ctx{bridge, state, windows, loop};
  std::unique_ptr<ScriptedObserver> obs = std::make_unique<ScriptedObserver>();
  void SetUp() override { registerObserveCommands(ctx, *obs); }

  // Calls the command with no arguments and spins the event loop for up to two seconds until the
  // callback has stored a result. On a timeout it names the command in the failure and returns a
  // default CallResult, so the test goes on instead of waiting forever.
  CallResult ask(const QString& cmd) {
    std::optional<CallResult> got;
    bridge.call(cmd, {}, [&](const CallResult& r) { got = r; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 2000)) << cmd.toStdString();
    return got.value_or(CallResult{});
  }
};

// Each command is checked twice: first with the observer's defaults, then with every field set.
// With no front window the command still answers ok and gives null rather than an error.
TEST_F(Fixture, AnswersRecordsNullsAndFallbacks) {
  EXPECT_TRUE(ask(cmd::kFrontWindow).ok);
  EXPECT_TRUE(ask(cmd::kFrontWindow).value.isNull());
  EXPECT_EQ(ask(cmd::kWindowList).value, QJsonValue(QJsonArray()));
  EXPECT_EQ(ask(cmd::kForegroundBusy).value, QJsonValue(false));
  EXPECT_EQ(ask(cmd::kScreenLocked).value, QJsonValue(false));
  EXPECT_EQ(ask(cmd::kUserIdleSeconds).value, QJsonValue(0.0));

  // The negative fractional x checks that coordinates reach the JSON record unrounded. The id is
  // expected back as a double.
  obs->front = observe::WindowInfo{0x3a00007, -200.5, 100, 800, 400, true, false};
  // The front window goes first, followed by a window marked fullscreen, so both the order and the
  // last field must reach the array.
  obs->list = {*obs->front, {42, 0, 0, 1920, 1080, false, true}};
  obs->busy = obs->locked = true;
  obs->idle = 12.345;
  const QJsonObject front = ask(cmd::kFrontWindow).value.toObject();
  EXPECT_EQ(front, (QJsonObject{{"id", double(0x3a00007)},
                                {"x", -200.5},
                                {"y", 100},
                                {"width", 800},
                                {"height", 400},
                                {"video", true},
                                {"fullscreen", false}}));
  const QJsonArray list = ask(cmd::kWindowList).value.toArray();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toObject(), front);
  EXPECT_EQ(list[1].toObject()["fullscreen"], QJsonValue(true));
  EXPECT_EQ(ask(cmd::kForegroundBusy).value, QJsonValue(true));
  EXPECT_EQ(ask(cmd::kScreenLocked).value, QJsonValue(true));
  EXPECT_DOUBLE_EQ(ask(cmd::kUserIdleSeconds).value.toDouble(), 12.345);
}

// makeDesktopObserver must return an observer even with no window system to ask. Every question
// then gets its empty or false answer, and idle time reads zero.
TEST(ObservePlatform, WithoutAWindowSystemEveryAnswerFallsBack) {
  // The unit tests run offscreen: no X server to ask.
  auto obs = makeDesktopObserver();
  ASSERT_TRUE(obs);
  EXPECT_FALSE(obs->frontWindow());
  EXPECT_TRUE(obs->windowList().empty());
  EXPECT_FALSE(obs->foregroundBusy());
  EXPECT_FALSE(obs->screenLocked());
  EXPECT_EQ(obs->userIdleSeconds(), 0);
}

}  // namespace
}  // namespace kv
