// Ending the process: signals and quit requests end the event loop with code 0 while the pet
// window refuses to close, after one flush that says why.
#include "native/host/process_end.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <functional>

#include "native/host/context.h"
#include "native/host/host_window.h"

using namespace kv;

TEST(ProcessEnd, SignalsAndQuitRequestsEndTheLoopWithCodeZeroAfterOneFlush) {
  struct Row {
    const char* name;
    std::function<void()> ask;
    QString why;
  } rows[] = {
      {"SIGTERM", [] { std::raise(SIGTERM); }, "signal 15"},
      {"SIGINT", [] { std::raise(SIGINT); }, "signal 2"},
      // What the system, the session manager or a menu's quit item sends.
      {"quit", [] { QCoreApplication::quit(); }, "quit"},
  };
  for (const Row& row : rows) {
    HostWindow pet(windowDef(labels::kPet));
    pet.show();
    std::vector<QString> flushed;
    ProcessEnd end([&](const QString& why) { flushed.push_back(why); });
    QTimer::singleShot(0, [&] {
      row.ask();
      row.ask();  // asked twice, ended once
    });
    QTimer giveUp;
    giveUp.callOnTimeout([] { QCoreApplication::exit(1); });
    giveUp.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << row.name;
    EXPECT_EQ(flushed, std::vector<QString>{row.why}) << row.name;
    EXPECT_TRUE(pet.isVisible()) << row.name;  // ended without closing the pet
  }
}

TEST(ProcessEnd, SignalHandlersAreTheirOwnersOnlyWhileTheWatcherLives) {
  // With the watcher gone, the previous handler is back (here: ignoring the signal).
  const auto previous = std::signal(SIGINT, SIG_IGN);
  { ProcessEnd end({}); }
  EXPECT_EQ(std::signal(SIGINT, previous), SIG_IGN);
}
