/*
 * Tests the command and event bridge. Commands are registered with a typed argument list and a
 * handler, and each call's answer is delivered later through the Qt event loop, never inside
 * `call` itself. Malformed calls are refused before their handler runs, a `Reply` answers at most
 * once, and events fan out to every listener until the listener's context object is destroyed.
 * `drain` pumps the event loop so queued answers arrive.
 */
#include "native/host/bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <cmath>

using namespace kv;

namespace {
// Runs queued deliveries until `done` or nothing is left.
void drain() {
  // A fixed ten passes of the event loop, enough to deliver what each test queues.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}
}  // namespace

TEST(Bridge, AnswersLaterNeverInsideTheCall) {
  Bridge b;
  b.add("echo", {{"text", Arg::Text}},
        [](const QJsonObject& a, const Reply& r) { r.ok(a.value("text")); });
  std::optional<CallResult> got;
  b.call("echo", {{"text", "你好"}}, [&](const CallResult& r) { got = r; });
  // Nothing has been delivered yet, because the answer waits in the event queue until `drain`
  // runs.
  EXPECT_FALSE(got.has_value());
  drain();
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->ok);
  EXPECT_EQ(got->value.toString(), "你好");
}

TEST(Bridge, RefusesUnknownAndMalformedCallsWithoutRunningTheHandler) {
  Bridge b;
  int runs = 0;
  // The handlers count their runs, so a refused call must show both an error reply and zero runs.
  b.add("move", {{"x", Arg::Number}, {"y", Arg::Number}}, [&](const QJsonObject&, const Reply& r) {
    ++runs;
    r.ok();
  });
  b.add("say", {{"body", Arg::TextOrNull}}, [&](const QJsonObject&, const Reply& r) {
    ++runs;
    r.ok();
  });

  struct Case {
    QString cmd;
    QJsonObject args;
    bool ok;
  } cases[] = {
      {"Move", {{"x", 1}, {"y", 2}}, false},             // names are case-sensitive
      {"move", {{"x", 1}}, false},                       // missing argument
      {"move", {{"x", "1"}, {"y", 2}}, false},           // mistyped argument
      {"move", {{"x", std::nan("")}, {"y", 2}}, false},  // no JSON number is NaN or infinite
      {"move", {{"x", 1}, {"y", -HUGE_VAL}}, false},
      {"move", {{"x", 1}, {"y", 2}}, true},
      {"say", {{"body", QJsonValue()}}, true},  // null where text or null is allowed
      {"say", {{"body", 3}}, false},
      {"say", {}, false},
  };
  for (const Case& c : cases) {
    // The counter is reset per case so each call's run count is measured alone.
    runs = 0;
    std::optional<CallResult> got;
    b.call(c.cmd, c.args, [&](const CallResult& r) { got = r; });
    drain();
    ASSERT_TRUE(got.has_value()) << c.cmd.toStdString();
    EXPECT_EQ(got->ok, c.ok) << c.cmd.toStdString();
    EXPECT_EQ(runs, c.ok ? 1 : 0) << c.cmd.toStdString();
    if (!c.ok) EXPECT_FALSE(got->error.isEmpty());
  }
}

TEST(Bridge, AsynchronousHandlersAnswerOnceWhenTheyAreDone) {
  Bridge b;
  std::optional<Reply> kept;
  // The handler keeps a copy of the `Reply` and does not answer. The later `fail` on that copy
  // still reaches the original caller.
  b.add("slow", {}, [&](const QJsonObject&, const Reply& r) { kept = r; });
  int answers = 0;
  b.call("slow", {}, [&](const CallResult& r) {
    ++answers;
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "失败了");
  });
  drain();
  EXPECT_EQ(answers, 0);
  kept->fail("失败了");
  // Only the first answer counts; the later `ok` must not produce a second callback.
  kept->ok(1);  // a second answer is ignored
  drain();
  EXPECT_EQ(answers, 1);
}

TEST(Bridge, EventsReachEveryListenerIncludingTheSenderLater) {
  Bridge b;
  QObject pageA, pageB;
  std::vector<QString> got;
  b.listen(event::kTray, &pageA, [&](const QJsonValue& v) { got.push_back("A:" + v.toString()); });
  b.listen(event::kTray, &pageB, [&](const QJsonValue& v) { got.push_back("B:" + v.toString()); });
  b.emitEvent(event::kTray, "size");
  EXPECT_TRUE(got.empty());
  drain();
  // Listeners are called in the order they registered, and only after the queue is drained.
  EXPECT_EQ(got, (std::vector<QString>{"A:size", "B:size"}));
}

TEST(Bridge, ListenersGoAwayWithTheirContext) {
  Bridge b;
  int hits = 0;
  {
    QObject page;
    b.listen("x", &page, [&](const QJsonValue&) { ++hits; });
  }
  // The listener's context was destroyed when the block ended, so the emitted event must reach
  // nobody.
  b.emitEvent("x");
  drain();
  EXPECT_EQ(hits, 0);
}
