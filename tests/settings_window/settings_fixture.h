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
#include "ui/settings-window/settings_window.h"
#include "ui/views/confirm_dialog.h"
#include "ui/views/pills.h"
#include "ui/views/switch.h"

namespace kv::test {

// Asked questions wait here until the test answers.
struct ScriptedConfirm final : views::Confirm {
  void ask(const QString& title, const QString& text, std::function<void(bool)> answer) override {
    titles.push_back(title);
    texts.push_back(text);
    pending = std::move(answer);
  }
  void reply(bool yes) {
    auto answer = std::move(pending);
    pending = {};
    answer(yes);
  }
  QStringList titles, texts;
  std::function<void(bool)> pending;
};

// 2026-11-08 12:00 in Shanghai.
inline constexpr double kBoundAt = 1794110400;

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
      // `social` is set on the device but not offered by the account.
      {"categories", QJsonObject{{"chat", QJsonObject{}},
                                 {"order", QJsonObject{}},
                                 {"risk", QJsonObject{}},
                                 {"health", QJsonObject{}}}},
  };
}

class SettingsFixture : public ::testing::Test {
 protected:
  ManualLoop loop;
  FakeBridge bridge{loop};
  Native native{bridge};
  QTemporaryDir dir;
  QString prefsFile = dir.filePath("prefs.ini");
  ScriptedConfirm confirm;
  std::unique_ptr<QWidget> win;
  std::unique_ptr<SettingsWindow> page;
  bool bound = true;

  void SetUp() override {
    bridge.on("token_get", [this](const QJsonObject&) {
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
    bridge.on("api_call", [this](const QJsonObject& args) { return reply(args); });
    serve("session", sampleSession());
    serve("settings", sampleSession().value("device"));
  }

  // A window as the host makes it, with the page loaded.
  void open() {
    page.reset();
    win = std::make_unique<QWidget>();
    win->resize(640, 520);
    page = std::make_unique<SettingsWindow>(
        win.get(), native, loop, [] { return 0.5; }, prefsFile, confirm);
    loop.flush();
  }

  // The service, by operation.
  void serve(const QString& op, const QJsonValue& data) { answers[op] = {1, data}; }
  void refuse(const QString& op, const QString& msg) { answers[op] = {2, msg}; }
  void cut(const QString& op) { answers[op] = {0, {}}; }
  std::vector<QJsonObject> requests(const QString& op) const {
    std::vector<QJsonObject> out;
    for (const auto& c : bridge.callsOf("api_call"))
      if (opOf(c.args.value("path").toString()) == op)
        out.push_back(QJsonDocument::fromJson(c.args.value("body").toString().toUtf8()).object());
    return out;
  }

  template <class T = QWidget>
  T* child(const char* name) {
    T* w = win->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString text(const char* name) { return child<QLabel>(name)->text(); }
  // Shown within its pane (the pane itself may be behind another tab); a pane: on show.
  bool shown(const char* name) {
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
  std::optional<QString> stored(const char* key) const {
    QSettings s(prefsFile, QSettings::IniFormat);
    const QVariant v = s.value(QLatin1String(key));
    return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
  }
  void store(const char* key, const QString& value) {
    QSettings s(prefsFile, QSettings::IniFormat);
    s.setValue(QLatin1String(key), value);
  }

 private:
  struct Answer {
    int code = 1;  // 1 ok, 2 refused with a message, 0 the network is down
    QJsonValue value;
  };
  static QString opOf(const QString& path) {
    return path.section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0);
  }
  CallResult reply(const QJsonObject& args) {
    const auto it = answers.find(opOf(args.value("path").toString()));
    const Answer a = it == answers.end() ? Answer{1, QJsonObject{}} : it->second;
    if (a.code == 0) return CallResult{false, {}, QStringLiteral("网络不太好，稍后再试")};
    QJsonObject env{{"code", a.code}};
    env.insert(a.code == 1 ? "data" : "msg", a.value);
    const QString body = QString::fromUtf8(QJsonDocument(env).toJson(QJsonDocument::Compact));
    return CallResult{true, toJson(ApiReply{200, body}), {}};
  }
  std::map<QString, Answer> answers;
};

}  // namespace kv::test
