// Host start-up on a real X server: the four windows, the first-start bind opener, the
// second launch, and the failure exit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include "native/host/host.h"
#include "native/host/instance_guard.h"
#include "tests/support/qt_helpers.h"

using namespace kv;

namespace {
using test::pump;

// Builds a Host on a ManualLoop, with or without an instance guard, and creates its windows at
// once. Each bind-shown or settings-shown event the bridge emits is appended to events in order,
// with page as the listener's owner. loop is declared before host, so it is constructed first and
// can be passed by reference.
struct Started {
  ManualLoop loop;
  Host host;
  std::vector<QString> events;
  QObject page;
  explicit Started(std::unique_ptr<InstanceGuard> guard = nullptr) : host(loop, std::move(guard)) {
    host.createWindows();
    // Only these two events are recorded, and tests compare events against exact vectors, so an
    // extra or a missing emission shows as a mismatch.
    for (const QString& e : {event::kBindWindowShown, event::kSettingsWindowShown})
      host.bridge().listen(e, &page, [this, e](const QJsonValue&) { events.push_back(e); });
  }
};
}  // namespace

// Each row gives a label's expected title, size, visibility right after createWindows, and flags.
// The last check reuses the frameless column, so a translucent background is expected exactly on
// the frameless windows.
TEST(HostStart, CreatesTheFourWindowsWithTheirTitlesSizesAndAttributes) {
  Started s;
  struct Row {
    QString label, title;
    int w, h;
    bool visible, frameless, onTop;
  } rows[] = {
      {"pet", "Kivomi 桌面宠物", 260, 300, true, true, true},
      {"visitor", "来访的宠物", 300, 300, false, true, true},
      {"bind", "绑定桌面宠物", 360, 470, false, false, false},
      {"settings", "桌面宠物设置", 640, 520, false, false, false},
  };
  for (const Row& r : rows) {
    QWidget* w = s.host.window(r.label);
    ASSERT_NE(w, nullptr) << r.label.toStdString();
    EXPECT_EQ(w->windowTitle(), r.title);
    EXPECT_EQ(w->size(), QSize(r.w, r.h)) << r.label.toStdString();
    EXPECT_EQ(w->isVisible(), r.visible) << r.label.toStdString();
    EXPECT_EQ(bool(w->windowFlags() & Qt::FramelessWindowHint), r.frameless);
    EXPECT_EQ(bool(w->windowFlags() & Qt::WindowStaysOnTopHint), r.onTop);
    EXPECT_EQ(w->testAttribute(Qt::WA_TranslucentBackground), r.frameless);
  }
  EXPECT_TRUE(s.host.window("pet")->testAttribute(Qt::WA_ShowWithoutActivating));
  // A close request (Alt+F4) never takes the pet away.
  EXPECT_FALSE(s.host.window("pet")->close());
  // QWidget::close returns false when the close is refused, and the pet must stay visible
  // afterwards.
  EXPECT_TRUE(s.host.window("pet")->isVisible());
  // Equal minimum and maximum sizes mean the bind window is fixed. The settings window's differ,
  // so it can be resized.
  EXPECT_EQ(s.host.window("bind")->minimumSize(), s.host.window("bind")->maximumSize());
  EXPECT_NE(s.host.window("settings")->minimumSize(), s.host.window("settings")->maximumSize());
}

// A command registered under a name the interface layer does not know, or a name without
// its handler, would only show as an unknown-command failure at run time.
TEST(HostStart, RegistersExactlyTheCommandsBothLayersName) {
  Started s;
  QStringList registered = s.host.bridge().commandNames();
  QStringList named(cmd::kAll.begin(), cmd::kAll.end());
  registered.sort();
  named.sort();
  // removeDuplicates returns how many it removed, so 0 means kAll names each command once.
  EXPECT_EQ(named.removeDuplicates(), 0);
  // Comparing the joined strings makes a failure print both full lists.
  EXPECT_EQ(registered.join(' ').toStdString(), named.join(' ').toStdString());
}

TEST(HostStart, WithoutAReadableTokenTheBindWindowOpensAfterAboutASecond) {
  Started s;
  // The failing kTokenGet handler is added before setup() so that setup's token read gets this
  // answer.
  s.host.bridge().add(cmd::kTokenGet, {},
                      [](const QJsonObject&, const Reply& r) { r.fail("KEYCHAIN_DENIED"); });
  s.host.setup();
  // The bind window must still be hidden at 1000 ms and shown by 1400 ms, emitting one bind-shown
  // event.
  pump(s.loop, 1000);
  EXPECT_FALSE(s.host.window("bind")->isVisible());
  pump(s.loop, 400);
  EXPECT_TRUE(s.host.window("bind")->isVisible());
  EXPECT_EQ(s.events, (std::vector<QString>{event::kBindWindowShown}));
}

TEST(HostStart, WithAStoredTokenOnlyThePetShows) {
  Started s;
  s.host.bridge().add(cmd::kTokenGet, {},
                      [](const QJsonObject&, const Reply& r) { r.ok(QString(64, 'a')); });
  s.host.setup();
  // After 2000 ms with a 64-character token, neither secondary window has shown and no event was
  // emitted.
  pump(s.loop, 2000);
  EXPECT_FALSE(s.host.window("bind")->isVisible());
  EXPECT_FALSE(s.host.window("settings")->isVisible());
  EXPECT_TRUE(s.events.empty());
}

TEST(HostStart, ASecondLaunchHandsOverAndOpensSettingsWhenBoundElseBind) {
  // The key carries this process's pid, so test processes running side by side do not claim the
  // same guard.
  const QString key = "kivomi-test-" + QString::number(QCoreApplication::applicationPid());
  struct Row {
    const char* name;
    std::function<void(const Reply&)> token;
    QString opens, event;
  } rows[] = {
      {"bound", [](const Reply& r) { r.ok(QString(64, 'a')); }, "settings",
       event::kSettingsWindowShown},
      {"unbound", [](const Reply& r) { r.ok(QJsonValue()); }, "bind", event::kBindWindowShown},
      {"store refused", [](const Reply& r) { r.fail("KEYCHAIN_DENIED"); }, "bind",
       event::kBindWindowShown},
  };
  for (const Row& row : rows) {
    // The previous row's Started, which owns its guard, is destroyed at the end of each iteration,
    // and this claim must succeed again with the same key.
    auto guard = InstanceGuard::claim(key);
    ASSERT_TRUE(guard) << row.name;
    EXPECT_TRUE(guard->listening()) << row.name;
    Started s(std::move(guard));
    // The handler captures row by reference; row outlives s within the iteration.
    s.host.bridge().add(cmd::kTokenGet, {},
                        [&row](const QJsonObject&, const Reply& r) { row.token(r); });

    // The later copy finds the guard taken, hands over and gets nothing.
    EXPECT_EQ(InstanceGuard::claim(key), nullptr) << row.name;
    // The wait runs the Qt event loop through qWaitFor rather than pump. A bound token opens
    // settings; a null token or a refused read opens bind.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.events.empty(); }, 5000)) << row.name;
    EXPECT_TRUE(s.host.window(row.opens)->isVisible()) << row.name;
    EXPECT_EQ(s.events, (std::vector<QString>{row.event})) << row.name;
  }
}

// releaseInstanceGuard frees the key while the host is still alive, so a new claim succeeds and
// listens. Pumping 300 ms then shows that the old host received no hand-over.
TEST(HostStart, AReleasedGuardLetsTheNextProcessStartOnItsOwn) {
  const QString key = "kivomi-test-release-" + QString::number(QCoreApplication::applicationPid());
  Started s(InstanceGuard::claim(key));
  s.host.bridge().add(cmd::kTokenGet, {},
                      [](const QJsonObject&, const Reply& r) { r.ok(QJsonValue()); });
  s.host.releaseInstanceGuard();
  auto next = InstanceGuard::claim(key);
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->listening());
  pump(s.loop, 300);
  EXPECT_TRUE(s.events.empty());  // nothing was handed to the old host
}

TEST(HostStart, OpenWindowFailsForAManagedWindowThatDoesNotExist) {
  ManualLoop loop;
  Bridge bridge;
  PetState state;
  WindowRegistry windows;  // holds no window at all
  // The context is assembled by hand around an empty WindowRegistry, and only the secondary
  // commands are registered on it.
  NativeContext ctx{bridge, state, windows, loop};
  registerSecondaryCommands(ctx);
  QObject page;
  int shown = 0;
  bridge.listen(event::kSettingsWindowShown, &page, [&](const QJsonValue&) { ++shown; });
  for (const QString& name : {cmd::kOpenWindow, cmd::kCloseWindow}) {
    std::optional<CallResult> got;
    bridge.call(name, {{"label", "settings"}}, [&](const CallResult& r) { got = r; });
    pump(loop, 50);
    // pump lets the reply arrive; without a callback result the assertion stops this row.
    ASSERT_TRUE(got) << qPrintable(name);
    // Opening a missing window is an error; closing one is nothing to do.
    EXPECT_EQ(got->ok, name == cmd::kCloseWindow) << qPrintable(name);
    EXPECT_EQ(got->error, name == cmd::kOpenWindow ? "窗口不存在" : "") << qPrintable(name);
  }
  EXPECT_EQ(shown, 0);
}

// With a null token the bind window opens by 1500 ms, matching the timing checked above. Closing
// it only hides it, and the same widget pointer stays registered.
TEST(HostStart, SecondaryWindowsHideOnCloseAndReopenWithTheirEvent) {
  Started s;
  s.host.bridge().add(cmd::kTokenGet, {},
                      [](const QJsonObject&, const Reply& r) { r.ok(QJsonValue()); });
  s.host.setup();
  QWidget* bind = s.host.window("bind");
  pump(s.loop, 1500);
  ASSERT_TRUE(bind->isVisible());
  bind->close();
  pump(s.loop, 50);
  EXPECT_FALSE(bind->isVisible());
  EXPECT_EQ(s.host.window("bind"), bind);  // not destroyed

  std::vector<CallResult> answers;
  auto call = [&](const QString& name, const char* label) {
    s.host.bridge().call(name, {{"label", label}},
                         [&](const CallResult& r) { answers.push_back(r); });
    pump(s.loop, 50);
  };
  call(cmd::kOpenWindow, "bind");
  call(cmd::kOpenWindow, "settings");
  call(cmd::kOpenWindow, "settings");
  call(cmd::kOpenWindow, "visitor");
  call(cmd::kOpenWindow, "Bind");
  call(cmd::kCloseWindow, "pet");
  call(cmd::kCloseWindow, "settings");
  call(cmd::kCloseWindow, "settings");
  ASSERT_EQ(answers.size(), 8u);
  // Expected in order: bind reopens, and settings opens twice, emitting its event each time even
  // when it is already visible. visitor is refused by label, and so is "Bind", since labels are
  // case-sensitive. Closing pet is refused, and closing settings succeeds twice, including when it
  // is already hidden. Every refusal carries the same error string.
  const bool okExpected[] = {true, true, true, false, false, false, true, true};
  for (size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].ok, okExpected[i]) << i;
    if (!okExpected[i]) EXPECT_EQ(answers[i].error, "未知窗口") << i;
  }
  EXPECT_TRUE(bind->isVisible());
  EXPECT_FALSE(s.host.window("settings")->isVisible());
  EXPECT_FALSE(s.host.window("visitor")->isVisible());
  EXPECT_EQ(s.events,
            (std::vector<QString>{event::kBindWindowShown, event::kBindWindowShown,
                                  event::kSettingsWindowShown, event::kSettingsWindowShown}));
}

// DISPLAY names a display the test expects to be unreachable. The program must then exit with code
// 101 and write the expected message to stderr.
TEST(HostStart, AProgramThatCannotStartExitsWith101AndSaysWhy) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", ":4242");
  env.insert("QT_QPA_PLATFORM", "xcb");
  p.setProcessEnvironment(env);
  p.start(qEnvironmentVariable("KV_PET_BIN"), {});
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitCode(), 101);
  EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).contains("Kivomi 桌面宠物启动失败"));
}
