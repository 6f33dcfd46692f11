// The window commands through the real bridge, over windows made as the host makes them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>
#include <QWindow>

#include "fake_shell.h"
#include "native/host/host_window.h"
#include "native/windows/qt_window_shell.h"
#include "native/windows/window_manager.h"

using namespace kv;

namespace {

// Drives the registered window commands through the real bridge, with a QtWindowShell over the
// registry and a fake pointer standing in for the cursor.
class Commands : public ::testing::Test {
 protected:
  ManualLoop loop;
  PetState state;
  WindowRegistry registry;
  Bridge bridge;
  // Holds references to the four members above, so it must stay declared after them to be built
  // once they exist.
  NativeContext ctx{bridge, state, registry, loop};
  std::unique_ptr<HostWindow> pet, visitor;
  // Not owning: the manager owns the pointer after SetUp, so this stays valid only while the
  // manager lives.
  test::FakePointer* pointer = nullptr;
  std::unique_ptr<WindowManager> manager;

  // No windows are made here, so each test starts with an empty registry and chooses whether to
  // call createWindows.
  void SetUp() override {
    auto p = std::make_unique<test::FakePointer>();
    pointer = p.get();
    manager = std::make_unique<WindowManager>(ctx, std::make_unique<QtWindowShell>(registry),
                                              std::move(p));
    manager->registerCommands();
  }

  // Only the pet is shown; the visitor starts hidden until visitor_show.
  void createWindows() {
    pet = std::make_unique<HostWindow>(windowDef(labels::kPet));
    visitor = std::make_unique<HostWindow>(windowDef(labels::kVisitor));
    registry.put(labels::kPet, pet.get());
    registry.put(labels::kVisitor, visitor.get());
    pet->show();
  }

  // The reply may come later, so Qt events are pumped at most 20 times; with no reply the failure
  // is recorded and a default CallResult is returned so the checks after it fail instead of
  // crashing.
  CallResult call(const QString& command, const QJsonObject& args = {}) {
    std::optional<CallResult> got;
    bridge.call(command, args, [&](const CallResult& r) { got = r; });
    for (int i = 0; i < 20 && !got; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(got.has_value()) << command.toStdString();
    return got.value_or(CallResult{});
  }

  // Click-through shows as WindowTransparentForInput on the native handle; a widget without a
  // handle counts as taking the mouse.
  static bool ignoresMouse(QWidget* w) {
    return w->windowHandle() && w->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput);
  }
};

}  // namespace

// With the registry empty, every command that needs a window fails with the missing window's text,
// pet or visitor.
TEST_F(Commands, MissingWindowsAndUnreadableCursorFailWithTheirTexts) {
  struct Case {
    QString command;
    QJsonObject args;
    const char* text;
  } cases[] = {
      {cmd::kPetWorkArea, {}, "宠物窗口不存在"},
      {cmd::kPetMove, {{"x", 1}, {"y", 2}}, "宠物窗口不存在"},
      {cmd::kPetPosition, {}, "宠物窗口不存在"},
      {cmd::kPetFocus, {}, "宠物窗口不存在"},
      {cmd::kPetUnfocus, {}, "宠物窗口不存在"},
      {cmd::kPetCursor, {}, "宠物窗口不存在"},
      {cmd::kVisitorShow, {{"visible", true}}, "来访窗口不存在"},
      {cmd::kVisitorMove, {{"x", 1}, {"y", 2}}, "来访窗口不存在"},
  };
  for (const Case& c : cases) {
    const CallResult r = call(c.command, c.args);
    EXPECT_FALSE(r.ok) << qPrintable(c.command);
    EXPECT_EQ(r.error, QString::fromUtf8(c.text)) << qPrintable(c.command);
  }
  // Commands that touch no window still work without them.
  EXPECT_TRUE(call(cmd::kPetDrag, {{"active", true}}).ok);
  EXPECT_TRUE(state.dragging);
  EXPECT_TRUE(call(cmd::kPetHitRects, {{"rects", QJsonArray{}}}).ok);

  createWindows();
  // With no cursor to read, pet_cursor fails even though both windows now exist.
  pointer->at.reset();
  const CallResult r = call(cmd::kPetCursor);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "取不到光标位置");
}

TEST_F(Commands, MoveThenPositionWorkAreaAndCursorAgree) {
  createWindows();
  ASSERT_TRUE(call(cmd::kPetMove, {{"x", 120}, {"y", 80}}).ok);
  EXPECT_EQ(pet->pos(), QPoint(120, 80));
  const CallResult pos = call(cmd::kPetPosition);
  ASSERT_TRUE(pos.ok);
  EXPECT_EQ(pos.value.toObject(), (QJsonObject{{"x", 120}, {"y", 80}}));

  pointer->at = ScreenPoint{100, 200};
  const CallResult cur = call(cmd::kPetCursor);
  ASSERT_TRUE(cur.ok);
  // The answer is the cursor minus the window's top-left: (100 - 120, 200 - 80) gives (-20, 120).
  EXPECT_EQ(cur.value.toObject(), (QJsonObject{{"x", -20}, {"y", 120}}));

  ASSERT_TRUE(call(cmd::kVisitorMove, {{"x", 300}, {"y", 10}}).ok);
  EXPECT_EQ(visitor->pos(), QPoint(300, 10));

  // The pet was shown without a chosen screen, so its work area is expected to be the primary
  // screen's available geometry.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect avail = screen->availableGeometry();
  const CallResult area = call(cmd::kPetWorkArea);
  ASSERT_TRUE(area.ok);
  const WorkArea a = workAreaFrom(area.value.toObject());
  EXPECT_EQ(a, (WorkArea{double(avail.x()), double(avail.y()), double(avail.width()),
                         double(avail.height()), screen->devicePixelRatio(), screen->name()}));

  const CallResult at = call(cmd::kMonitorAreaAt, {{"x", avail.x() + 5}, {"y", avail.y() + 5}});
  ASSERT_TRUE(at.ok);
  EXPECT_EQ(workAreaFrom(at.value.toObject()), a);
  // A point on no screen is not an error: the call succeeds with a null value.
  const CallResult outside = call(cmd::kMonitorAreaAt, {{"x", -100000}, {"y", 0}});
  ASSERT_TRUE(outside.ok);
  EXPECT_TRUE(outside.value.isNull());
}

TEST_F(Commands, HitRectsTakeBothFormsAndRefuseAnythingElseWhole) {
  // Both forms are accepted in one list: an object with x, y, w, h and a four-number array.
  const QJsonArray both{QJsonObject{{"x", 1}, {"y", 2}, {"w", 3.5}, {"h", 4}},
                        QJsonArray{5, 6, 7, 8}};
  ASSERT_TRUE(call(cmd::kPetHitRects, {{"rects", both}}).ok);
  EXPECT_EQ(state.pet_hits, (std::vector<HitRect>{{1, 2, 3.5, 4}, {5, 6, 7, 8}}));
  ASSERT_TRUE(call(cmd::kVisitorHitRects, {{"rects", QJsonArray{QJsonArray{0, 0, 9, 9}}}}).ok);
  EXPECT_EQ(state.visitor_hits, (std::vector<HitRect>{{0, 0, 9, 9}}));

  // Three numbers, an object missing h, a string in the second entry and a bare number; each makes
  // the whole list fail.
  const QJsonArray bad[] = {
      {QJsonArray{1, 2, 3}},
      {QJsonObject{{"x", 1}, {"y", 2}, {"w", 3}}},
      {QJsonArray{1, 2, 3, 4}, QJsonArray{1, "2", 3, 4}},
      {7},
  };
  for (const QJsonArray& rects : bad) {
    const CallResult r = call(cmd::kPetHitRects, {{"rects", rects}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, Bridge::badArgumentText(cmd::kPetHitRects, "rects"));
  }
  // The refused calls leave the two rectangles from the last good call in place.
  EXPECT_EQ(state.pet_hits.size(), 2u);  // the last good list stays
  // An object in place of the array is refused as well.
  EXPECT_FALSE(call(cmd::kPetHitRects, {{"rects", QJsonObject{}}}).ok);

  ASSERT_TRUE(call(cmd::kPetHitRects, {{"rects", QJsonArray{}}}).ok);
  EXPECT_TRUE(state.pet_hits.empty());
}

TEST_F(Commands, SetUpAndVisitorShowLeaveTheWindowsClickThroughUntilThePollerDecides) {
  createWindows();
  // Setting up makes both windows click-through and leaves the visitor hidden.
  manager->setupWindows();
  EXPECT_TRUE(ignoresMouse(pet.get()));
  EXPECT_TRUE(ignoresMouse(visitor.get()));
  EXPECT_FALSE(visitor->isVisible());

  // The cursor rests over the visiting pet; the window takes the mouse one pass after showing.
  state.visitor_hits = {{10, 10, 50, 50}};
  ASSERT_TRUE(call(cmd::kVisitorMove, {{"x", 400}, {"y", 300}}).ok);
  // Relative to the visitor at (400, 300) the cursor is at (20, 20), inside the rectangle from
  // (10, 10) to (60, 60).
  pointer->at = ScreenPoint{420, 320};
  manager->startPollers();
  ASSERT_TRUE(call(cmd::kVisitorShow, {{"visible", true}}).ok);
  EXPECT_TRUE(visitor->isVisible());
  EXPECT_TRUE(ignoresMouse(visitor.get()));
  // Advancing the manual loop lets the poller run; only then does the shown visitor stop passing
  // clicks.
  loop.advance(20);
  EXPECT_FALSE(ignoresMouse(visitor.get()));

  ASSERT_TRUE(call(cmd::kVisitorShow, {{"visible", false}}).ok);
  EXPECT_FALSE(visitor->isVisible());
  loop.advance(20);
  ASSERT_TRUE(call(cmd::kVisitorShow, {{"visible", true}}).ok);
  // Showing again after a hide returns the window to click-through until the next pass.
  EXPECT_TRUE(ignoresMouse(visitor.get()));
  loop.advance(20);
  EXPECT_FALSE(ignoresMouse(visitor.get()));

  // Hidden and shown again between two passes.
  ASSERT_TRUE(call(cmd::kVisitorShow, {{"visible", false}}).ok);
  ASSERT_TRUE(call(cmd::kVisitorShow, {{"visible", true}}).ok);
  loop.advance(20);
  EXPECT_FALSE(ignoresMouse(visitor.get()));

  // The pet with no rectangles passes every click; over a reported one it takes the mouse.
  EXPECT_TRUE(ignoresMouse(pet.get()));
  ASSERT_TRUE(call(cmd::kPetMove, {{"x", 0}, {"y", 0}}).ok);
  ASSERT_TRUE(call(cmd::kPetHitRects, {{"rects", QJsonArray{QJsonArray{10, 10, 40, 40}}}}).ok);
  // With the pet at (0, 0) the cursor is at (420, 320) in its coordinates, outside its rectangle,
  // so clicks still pass.
  loop.advance(20);
  EXPECT_TRUE(ignoresMouse(pet.get()));
  ASSERT_TRUE(call(cmd::kPetMove, {{"x", 400}, {"y", 300}}).ok);
  loop.advance(20);
  // Moved to (400, 300), the pet has the cursor at (20, 20), inside the rectangle, so it takes the
  // mouse.
  EXPECT_FALSE(ignoresMouse(pet.get()));

  EXPECT_TRUE(call(cmd::kPetFocus).ok);
  EXPECT_TRUE(call(cmd::kPetUnfocus).ok);
}

// The monitor showing the pet, else the primary one, else a failure.
TEST(PetWorkArea, FallsBackToThePrimaryMonitorAndFailsWithoutAny) {
  // The shown monitor's work area is divided by 1.5, giving 2560 / 1.5 by 1400 / 1.5; the primary
  // at scale 1 keeps its numbers.
  const Monitor shown{"\\\\.\\DISPLAY2", {0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 1.5};
  const Monitor primary{"\\\\.\\DISPLAY1", {-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1040}, 1};
  struct Case {
    std::optional<Monitor> shown, primary;
    std::optional<WorkArea> want;
  } cases[] = {
      {shown, primary, WorkArea{0, 0, 2560 / 1.5, 1400 / 1.5, 1.5, shown.name}},
      {std::nullopt, primary, WorkArea{-1920, 0, 1920, 1040, 1, primary.name}},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  // Each case builds its own loop, bridge and manager, so commands and state from one case never
  // reach the next.
  for (const Case& c : cases) {
    ManualLoop loop;
    PetState state;
    WindowRegistry registry;
    Bridge bridge;
    NativeContext ctx{bridge, state, registry, loop};
    auto shell = std::make_unique<test::FakeShell>();
    shell->petMonitor = c.shown;
    shell->primary = c.primary;
    // The fake shell answers the pet's monitor and the primary from the two fields set above.
    WindowManager manager(ctx, std::move(shell), std::make_unique<test::FakePointer>());
    manager.registerCommands();
    std::optional<CallResult> got;
    bridge.call(cmd::kPetWorkArea, {}, [&](const CallResult& r) { got = r; });
    for (int i = 0; i < 20 && !got; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(got);
    // Neither monitor known: the call fails with the text for a missing monitor.
    if (!c.want) {
      EXPECT_FALSE(got->ok);
      EXPECT_EQ(got->error, "找不到显示器");
      continue;
    }
    ASSERT_TRUE(got->ok) << got->error.toStdString();
    const WorkArea a = workAreaFrom(got->value.toObject());
    EXPECT_EQ(a.monitor, c.want->monitor);
    EXPECT_NEAR(a.x, c.want->x, 1e-9);
    EXPECT_NEAR(a.width, c.want->width, 1e-9);
    EXPECT_NEAR(a.height, c.want->height, 1e-9);
    EXPECT_EQ(a.scale, c.want->scale);
  }
}
