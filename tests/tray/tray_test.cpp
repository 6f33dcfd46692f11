// The tray icon through the real bridge: what tray_update changes, what each menu item and
// click does. Offscreen, so the icon is never on a screen; the trayer scene covers that.

#include "native/tray/tray.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QWidget>

#include "native/host/bridge.h"
#include "native/tray/tray_commands.h"
#include "native/tray/x11/autostart_xdg.h"

using namespace kv;

// Registers the assets resource before a Tray is built. It sits outside the namespace because
// Q_INIT_RESOURCE cannot be used inside one.
static void initAssets() { Q_INIT_RESOURCE(assets); }

namespace {

// Wires a Tray to a real Bridge and a ManualLoop. Each dependency the tray calls out to, and each
// event it sends, appends a string to log, so each test checks the order of effects.
class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initAssets();
    // Designated initialisers have to follow the declaration order of TrayDeps' fields.
    tray = std::make_unique<Tray>(TrayDeps{
        .bridge = bridge,
        .loop = loop,
        .petWindow = [this] { return pet.get(); },
        .openWindow =
            [this](const QString& label) {
              log << "open:" + label;
              return QString();
            },
        .installPendingUpdate =
            [this] {
              log << "install";
              // Returns whatever the test last put in installs, so the quit test can try both
              // outcomes.
              return installs;
            },
        .exit = [this](int code) { log << "exit:" + QString::number(code); },
    });
    // Commands are registered after the tray exists, and they are bound to the temporary autostart
    // entry, never the user's real one.
    registerTrayCommands(bridge, *tray, autostart);
    for (const QString& name : {event::kTray, event::kCheckUpdate}) {
      bridge.listen(name, &listener, [this, name](const QJsonValue& v) {
        // A null payload is logged as "null", so an event without a value still leaves a line.
        log << name + "=" + (v.isNull() ? "null" : v.toString());
      });
    }
    // Shown, so the first toggle has a visible window to hide.
    pet->show();
  }

  // The answer comes through a callback. Events are pumped up to 20 times; if no answer arrives,
  // the test fails and gets an empty CallResult.
  CallResult call(const QString& command, const QJsonObject& args = {}) {
    std::optional<CallResult> got;
    bridge.call(command, args, [&](const CallResult& r) { got = r; });
    for (int i = 0; i < 20 && !got; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(got.has_value()) << command.toStdString();
    return got.value_or(CallResult{});
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // processEvents outside a running event loop does not carry out deleteLater, so deferred
    // deletes are sent by hand. The checks on a QPointer to a replaced menu rely on this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The menu as "text" rows, "(text)" when disabled, "-" for separators.
  QStringList menuShape() const {
    QStringList out;
    for (QAction* a : tray->menu()->actions()) {
      if (a->isSeparator()) {
        out << "-";
      } else {
        out << (a->isEnabled() ? a->text() : "(" + a->text() + ")");
      }
    }
    return out;
  }
  QAction* action(const QString& id) const {
    // Actions are named after their row ids and are direct children of the menu.
    return tray->menu()->findChild<QAction*>(id, Qt::FindDirectChildrenOnly);
  }
  QImage picture() const {
    // Rendered at 44 by 44 in ARGB32, so it can be compared pixel for pixel with plainPicture and
    // withUpdateBadge.
    return tray->icon()->icon().pixmap(44, 44).toImage().convertToFormat(QImage::Format_ARGB32);
  }

  // dnd is a double because JSON numbers arrive as doubles; 0 means no do-not-disturb.
  static QJsonObject info(const QString& name, int unread, const QString& update, double dnd = 0) {
    return {{"name", name},     {"status", "在发呆"}, {"unread", unread},
            {"dnd_until", dnd}, {"bound", true},      {"update", update}};
  }

  ManualLoop loop;
  Bridge bridge;
  QObject listener;
  QTemporaryDir dir;
  // Declared after dir, whose path it is made from.
  XdgAutostart autostart{dir.filePath("autostart/pet.desktop"), "/opt/kivomi/pet"};
  std::unique_ptr<QWidget> pet = std::make_unique<QWidget>();
  // Declared after bridge, loop and pet, so it is destroyed before any of them.
  std::unique_ptr<Tray> tray;
  bool installs = false;
  QStringList log;
};

}  // namespace

TEST_F(TrayTest, StartsWithTheEmptyStatesMenuPlainPictureAndProductName) {
  tray->setup();
  ASSERT_NE(tray->icon(), nullptr);
  EXPECT_EQ(tray->icon()->objectName(), "main");
  EXPECT_EQ(tray->icon()->toolTip(), "Kivomi 桌面宠物");
  EXPECT_EQ(menuShape(), (QStringList{"(还没有绑定账号)", "-", "扫码绑定…", "隐藏／显示宠物",
                                      "勿扰 1 小时", "勿扰到明早 8 点", "让它回到主屏幕", "-",
                                      "设置…", "检查更新", "-", "退出桌面宠物"}));
  EXPECT_EQ(picture(), tray->plainPicture());
  EXPECT_EQ(tray->plainPicture().size(), QSize(44, 44));
  EXPECT_FALSE(tray->last().has_value());

  // Accelerators are shown beside their labels and act only inside the menu.
  struct Keys {
    const char* id;
    const char* keys;
  } keys[] = {{"toggle-pet", "Ctrl+Alt+P"}, {"settings", "Ctrl+,"}, {"quit", "Ctrl+Q"}};
  for (const Keys& k : keys) {
    QAction* a = action(k.id);
    ASSERT_NE(a, nullptr) << k.id;
    EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), k.keys);
    // WidgetShortcut makes a key act only while the menu itself has focus.
    EXPECT_EQ(a->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_TRUE(a->isShortcutVisibleInContextMenu());
  }
  // Rows without an accelerator, such as update, carry no shortcut at all.
  EXPECT_TRUE(action("update")->shortcut().isEmpty());
}

// The program makes the icon once the pet is on screen; a state sent before is shown at once.
TEST_F(TrayTest, AStateSentBeforeTheIconExistsIsWhatItShowsFirst) {
  ASSERT_TRUE(call(cmd::kTrayUpdate, {{"info", info("团子", 3, "1.1.0")}}).ok);
  // The update is accepted and kept even though no icon exists yet.
  EXPECT_EQ(tray->icon(), nullptr);
  tray->setup();
  ASSERT_NE(tray->icon(), nullptr);
  EXPECT_EQ(tray->icon()->toolTip(), "团子 · 3 条未读提醒 · 有新版本 1.1.0");
  EXPECT_EQ(menuShape().mid(0, 3), (QStringList{"(团子 · 在发呆)", "-", "● 更新到 1.1.0…"}));
  EXPECT_EQ(picture(), withUpdateBadge(tray->plainPicture()));
}

TEST_F(TrayTest, UpdateReplacesMenuTooltipAndPictureAsAWhole) {
  tray->setup();
  ASSERT_TRUE(call(cmd::kTrayUpdate, {{"info", info("团子", 3, "1.1.0")}}).ok);
  EXPECT_EQ(tray->icon()->toolTip(), "团子 · 3 条未读提醒 · 有新版本 1.1.0");
  EXPECT_EQ(menuShape().mid(0, 6),
            (QStringList{"(团子 · 在发呆)", "-", "● 更新到 1.1.0…", "-", "3 条未读提醒", "-"}));
  EXPECT_EQ(picture(), withUpdateBadge(tray->plainPicture()));
  EXPECT_NE(picture(), tray->plainPicture());

  // The next state leaves nothing of the previous menu behind; the picture is plain again.
  QPointer<QMenu> before = tray->menu();
  // One millisecond past the loop's wall clock turns do-not-disturb on. unread 0 drops the notices
  // row, and an empty update drops the card and the badge.
  ASSERT_TRUE(call(cmd::kTrayUpdate, {{"info", info("团子", 0, "", loop.wallMs() + 1)}}).ok);
  settle();
  EXPECT_TRUE(before.isNull()) << "the replaced menu is deleted";
  EXPECT_EQ(tray->icon()->toolTip(), "Kivomi 桌面宠物 · 团子");
  EXPECT_EQ(menuShape(),
            (QStringList{"(团子 · 在发呆)", "-", "隐藏／显示宠物", "结束勿扰", "让它回到主屏幕",
                         "-", "设置…", "检查更新", "-", "退出桌面宠物"}));
  EXPECT_EQ(picture(), tray->plainPicture());
  EXPECT_EQ(tray->last()->dnd_until, quint64(loop.wallMs() + 1));
}

TEST_F(TrayTest, AnOpenMenuStaysUntilItClosesAndAnUnchangedOneStays) {
  tray->setup();
  ASSERT_TRUE(call(cmd::kTrayUpdate, {{"info", info("团子", 3, "")}}).ok);
  QPointer<QMenu> first = tray->menu();
  // A sync that changes nothing keeps the menu itself.
  ASSERT_TRUE(call(cmd::kTrayUpdate, {{"info", info("团子", 3, "")}}).ok);
  settle();
  // An identical state keeps the same QMenu object; it is not rebuilt.
  EXPECT_EQ(tray->menu(), first.data());

  // The user has it open: a new state waits until it closes.
  first->popup(QPoint(10, 10));
  settle();
  ASSERT_TRUE(first->isVisible());
  ASSERT_TRUE(call(cmd::kTrayUpdate, {{"info", info("团子", 0, "")}}).ok);
  settle();
  // While the menu is open, the new state does not replace it or change its rows.
  EXPECT_EQ(tray->menu(), first.data());
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(menuShape().contains("3 条未读提醒"));
  first->hide();
  settle();
  EXPECT_TRUE(first.isNull()) << "replaced once closed";
  EXPECT_FALSE(menuShape().contains("3 条未读提醒"));
  // last() already holds the new state while the open menu still shows the old one.
  EXPECT_EQ(tray->last()->unread, 0u);
}

// Each refused state is answered with badArgumentText naming the field by a dotted path. The menu
// object, its rows and the kept state all stay as they were.
TEST_F(TrayTest, RefusedStatesChangeNothing) {
  tray->setup();
  ASSERT_TRUE(call(cmd::kTrayUpdate, {{"info", info("团子", 3, "")}}).ok);
  const QStringList shape = menuShape();
  QMenu* menu = tray->menu();
  QJsonObject missing = info("团子", 1, "");
  missing.remove("bound");
  struct Case {
    QJsonObject args;
    QString error;
  } cases[] = {
      {{{"info", info("小白", -1, "")}}, Bridge::badArgumentText(cmd::kTrayUpdate, "info.unread")},
      {{{"info", info("小白", 0, "", 1.5)}},
       Bridge::badArgumentText(cmd::kTrayUpdate, "info.dnd_until")},
      {{{"info", missing}}, Bridge::badArgumentText(cmd::kTrayUpdate, "info.bound")},
      {{{"info", "团子"}}, Bridge::badArgumentText(cmd::kTrayUpdate, "info")},
      {{}, Bridge::badArgumentText(cmd::kTrayUpdate, "info")},
  };
  for (const Case& c : cases) {
    const CallResult r = call(cmd::kTrayUpdate, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
  EXPECT_EQ(tray->menu(), menu);
  EXPECT_EQ(menuShape(), shape);
  EXPECT_EQ(tray->last()->name, "团子");
}

TEST_F(TrayTest, UpdateBeforeTheIconExistsIsKeptAndAnsweredNull) {
  const CallResult r = call(cmd::kTrayUpdate, {{"info", info("团子", 2, "")}});
  EXPECT_TRUE(r.ok);
  // Accepted with a null value even without an icon.
  EXPECT_TRUE(r.value.isNull());
  EXPECT_EQ(tray->icon(), nullptr);
  EXPECT_EQ(tray->last()->unread, 2u);
}

TEST_F(TrayTest, NamesAreShownAsPlainText) {
  tray->setup();
  ASSERT_TRUE(call(cmd::kTrayUpdate, {{"info", info("<b>阿&福</b>", 0, "")}}).ok);
  QAction* header = action("header");
  // QAction text treats & as a mnemonic marker, so it is doubled, while iconText keeps the raw
  // text.
  EXPECT_EQ(header->text(), "<b>阿&&福</b> · 在发呆");  // "&&" shows one "&", no mnemonic
  EXPECT_EQ(header->iconText(), "<b>阿&福</b> · 在发呆");
  // The tooltip is HTML-escaped, so markup in a name shows as characters.
  EXPECT_FALSE(tray->icon()->toolTip().contains("<b>"));  // escaped, not bold
  EXPECT_TRUE(tray->icon()->toolTip().contains("&lt;b&gt;阿&amp;福&lt;/b&gt;"));
}

// The cases show the rules. settings opens the settings window. update opens it and then sends
// check-update with no value. Every other row sends the tray event with its own id.
TEST_F(TrayTest, MenuItemsOpenWindowsOrTellThePetWindow) {
  tray->setup();
  ASSERT_TRUE(call(cmd::kTrayUpdate, {{"info", info("团子", 3, "1.1.0")}}).ok);
  struct Case {
    const char* id;
    QStringList want;
  } cases[] = {
      {"settings", {"open:settings"}},       {"update", {"open:settings", "check-update=null"}},
      {"notices", {"tray=notices"}},         {"update-card", {"tray=update-card"}},
      {"dnd-1h", {"tray=dnd-1h"}},           {"dnd-morning", {"tray=dnd-morning"}},
      {"home-screen", {"tray=home-screen"}},
  };
  for (const Case& c : cases) {
    log.clear();
    ASSERT_NE(action(c.id), nullptr) << c.id;
    action(c.id)->trigger();
    settle();
    EXPECT_EQ(log, c.want) << c.id;
  }
  EXPECT_FALSE(action("header")->isEnabled());

  log.clear();
  // An unbound state brings the bind row, which opens the bind window.
  ASSERT_TRUE(call(cmd::kTrayUpdate, {{"info", QJsonObject{{"name", ""},
                                                           {"status", ""},
                                                           {"unread", 0},
                                                           {"dnd_until", 0},
                                                           {"bound", false},
                                                           {"update", ""}}}})
                  .ok);
  action("bind")->trigger();
  // Do-not-disturb for another minute brings the dnd-off row.
  ASSERT_TRUE(call(cmd::kTrayUpdate, {{"info", info("团子", 0, "", loop.wallMs() + 60'000)}}).ok);
  action("dnd-off")->trigger();
  // The disabled header, an id with no row, and an empty id all do nothing, so the log holds only
  // the two triggered rows.
  tray->activate("header");
  tray->activate("size");
  tray->activate("");
  settle();
  EXPECT_EQ(log, (QStringList{"open:bind", "tray=dnd-off"}));
}

TEST_F(TrayTest, LeftClickAndToggleItemHideAndShowThePet) {
  tray->setup();
  // Only Trigger, a plain left click, toggles the pet window.
  emit tray->icon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_FALSE(pet->isVisible());
  emit tray->icon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(pet->isVisible());
  // Other buttons, double clicks and the context request do nothing of ours.
  for (auto why : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick,
                   QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown})
    emit tray->icon()->activated(why);
  EXPECT_TRUE(pet->isVisible());
  action("toggle-pet")->trigger();
  EXPECT_FALSE(pet->isVisible());
  action("toggle-pet")->trigger();
  EXPECT_TRUE(pet->isVisible());

  // petWindow now returns null.
  pet.reset();  // no pet window: nothing to do, nothing breaks
  action("toggle-pet")->trigger();
  emit tray->icon()->activated(QSystemTrayIcon::Trigger);
}

TEST_F(TrayTest, QuitInstallsAWaitingUpdateFirstAndAlwaysEndsWithZero) {
  tray->setup();
  for (bool installed : {true, false}) {
    log.clear();
    installs = installed;
    action("quit")->trigger();
    // install is called first and exit follows with 0, whether or not an update was installed.
    EXPECT_EQ(log, (QStringList{"install", "exit:0"})) << installed;
  }
}

TEST_F(TrayTest, AutostartCommandsReadTheSystemsEntry) {
  CallResult r = call(cmd::kAutostartGet);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, QJsonValue(false));
  ASSERT_TRUE(call(cmd::kAutostartSet, {{"enabled", true}}).ok);
  EXPECT_EQ(call(cmd::kAutostartGet).value, QJsonValue(true));
  ASSERT_TRUE(call(cmd::kAutostartSet, {{"enabled", false}}).ok);
  EXPECT_EQ(call(cmd::kAutostartGet).value, QJsonValue(false));
  // A non-boolean enabled is refused.
  EXPECT_FALSE(call(cmd::kAutostartSet, {{"enabled", "yes"}}).ok);

  // A directory in the entry's place makes the get command fail, and its error text names the
  // startup entry.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("autostart/pet.desktop")));
  r = call(cmd::kAutostartGet);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains("开机启动项")) << r.error.toStdString();
}
