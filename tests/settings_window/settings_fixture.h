/*
 * Provides the fixture every settings-window test builds on: a manual event loop, a fake bridge
 * answering native commands, a temporary INI file for local preferences, and a scripted confirm.
 * SetUp scripts the token, system-info and autostart answers, and through ServiceScript the
 * session and settings replies. open() builds a fresh host widget and page, then fires the shown
 * event, since the page loads on that event. The helpers find children by object name, click and
 * flush the loop, and read back bridge events and stored preferences. Each test therefore reads as
 * user actions followed by checks.
 */
#pragma once
// The settings window over a scripted bridge, virtual time, a preference file of its own and
// a question the test answers.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <map>

#include "tests/support/fake_bridge.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/service_script.h"
#include "ui/settings-window/settings_window.h"
#include "ui/views/confirm_dialog.h"
#include "ui/views/pills.h"
#include "ui/views/switch.h"

namespace kv::test {

// Asked questions wait here until the test answers.
struct ScriptedConfirm final : views::Confirm {
  // Stores the callback instead of answering, so a test can inspect titles and texts while the
  // question is open and decide later with reply.
  void ask(const QString& title, const QString& text, std::function<void(bool)> answer) override {
    titles.push_back(title);
    texts.push_back(text);
    pending = std::move(answer);
  }
  void reply(bool yes) {
    // The callback is moved out and cleared before it is called. If the answer asks again, its new
    // callback is kept rather than wiped afterwards.
    auto answer = std::move(pending);
    pending = {};
    answer(yes);
  }
  QStringList titles, texts;
  std::function<void(bool)> pending;
};

// 2026-11-08 12:00 in Shanghai.
inline constexpr double kBoundAt = 1794110400;

// Built anew on every call, so a test can edit its copy and serve it without affecting other
// tests.
inline QJsonObject sampleSession() {
  return QJsonObject{
      {"user", QJsonObject{{"nickname", "小明"}}},
      {"device",
       QJsonObject{
           {"name", "DESKTOP-01"},
           {"bound_at", kBoundAt},
           {"prefs",
            QJsonObject{
                {"level", "summary"},
                {"categories",
                 QJsonObject{{"chat", true}, {"order", false}, {"risk", true}, {"social", true}}},
                {"quiet", QJsonObject{{"enabled", false}, {"start", "22:30"}, {"end", "07:00"}}},
                {"lock_hide", true},
                {"receive_visits", false}}}}},
      // `social` is set on the device but not offered by the account; `travel` is offered but
      // this window has no switch for it.
      {"categories", QJsonObject{{"chat", QJsonObject{}},
                                 {"order", QJsonObject{}},
                                 {"risk", QJsonObject{}},
                                 {"health", QJsonObject{}},
                                 {"travel", QJsonObject{{"name", "出行"}}}}},
  };
}

class SettingsFixture : public ::testing::Test, public ServiceScript {
 protected:
  ManualLoop loop;
  FakeBridge bridge{loop};
  Native native{bridge};
  QTemporaryDir dir;
  QString prefsFile = dir.filePath("prefs.ini");
  ScriptedConfirm confirm;
  std::unique_ptr<QWidget> win;
  std::unique_ptr<SettingsWindow> page;
  // Read by the token_get handler at call time. token_clear sets it false, so an unbind shows on
  // the next read.
  bool bound = true;

  void SetUp() override {
    bridge.on("token_get", [this](const QJsonObject&) {
      // While bound, the answer is a 64-character token of a's; while unbound, a null value.
      return CallResult{true, bound ? QJsonValue(QString(64, 'a')) : QJsonValue(), {}};
    });
    bridge.on("token_clear", [this](const QJsonObject&) {
      bound = false;
      return CallResult{true, {}, {}};
    });
    bridge.answer("system_info", QJsonObject{{"os", "linux"},
                                             {"os_version", "6.1"},
                                             {"app_version", "1.0.0"},
                                             {"host_name", "desk"}});
    bridge.answer("autostart_get", true);
    answerOn(bridge);
    serve("session", sampleSession());
    // The settings reply is the device object from the same session, so a saved change comes back
    // with the preferences the page already loaded.
    serve("settings", sampleSession().value("device"));
  }

  // A window as the host makes it, opened: the page loads.
  void open() {
    // The old page is destroyed before its host widget is replaced, so it never outlives the
    // widget it was built on.
    page.reset();
    win = std::make_unique<QWidget>();
    win->resize(640, 520);
    // The callable always returns 0.5, so anything the page draws from it is the same in every
    // run.
    page = std::make_unique<SettingsWindow>(
        win.get(), native, loop, [] { return 0.5; }, prefsFile, confirm);
    bridge.emitEvent("settings-window-shown");  // as opening the window tells it
    // Flushing runs the loads queued by the shown event before the test checks anything.
    loop.flush();
  }

  template <class T = QWidget>
  T* child(const char* name) {
    return test::childOf<T>(win.get(), name);
  }
  QString text(const char* name) { return child<QLabel>(name)->text(); }
  // Shown within its pane (the pane itself may be behind another tab); a pane: on show.
  bool shown(const char* name) {
    // Climbs to the nearest ancestor whose name starts with p-, so a control on a hidden tab is
    // judged within its own pane. A pane has no such ancestor and is judged against the window.
    QWidget* w = child(name);
    QWidget* pane = w->parentWidget();
    while (pane && !pane->objectName().startsWith(QLatin1String("p-"))) pane = pane->parentWidget();
    return w->isVisibleTo(pane ? pane : win.get());
  }
  views::Switch* sw(const char* name) { return child<views::Switch>(name); }
  void click(const char* name) {
    child<QAbstractButton>(name)->click();
    loop.flush();
  }
  void pick(const char* pills, const char* value) {
    child<views::Pills>(pills)->choice(value)->click();
    loop.flush();
  }
  void emitEvent(const QString& name, const QJsonValue& payload = {}) {
    bridge.emitEvent(name, payload);
    loop.flush();
  }
  std::vector<QJsonValue> events(const QString& name) const {
    std::vector<QJsonValue> out;
    for (const auto& [e, p] : bridge.events)
      if (e == name) out.push_back(p);
    return out;
  }
  // Reads the file afresh on each call. An absent key gives nullopt, which is distinct from a
  // stored empty string.
  std::optional<QString> stored(const char* key) const {
    QSettings s(prefsFile, QSettings::IniFormat);
    const QVariant v = s.value(QLatin1String(key));
    return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
  }
  void store(const char* key, const QString& value) {
    // Written before open(), so the page finds the value when it loads.
    QSettings s(prefsFile, QSettings::IniFormat);
    s.setValue(QLatin1String(key), value);
  }
};

}  // namespace kv::test
