#pragma once
// The settings window's controller: four panes behind a navigation column. "宠物" holds the
// choices of this computer (the local preference store, start at login, background updates),
// "提醒" the account's notice preferences for this computer, sent to the service at each change,
// "账号" the bound account and its unbind, "关于" the version and the update check.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/loop.h"
#include "common/random.h"
#include "ui/api/client.h"
#include "ui/prefs.h"
#include "ui/settings-window/settings_rows.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kv::views {
class Confirm;
class Pills;
class Switch;
}  // namespace kv::views

namespace kv::settings {
class AboutPane;
class AccountPane;
}  // namespace kv::settings

namespace kv {

class SettingsWindow final : public QObject {
 public:
  // Builds the content into `window` (the host's settings window) and loads the page the first
  // time the window is shown: a window nobody opens costs no widgets and no requests. The
  // unbind question goes to `confirm`.
  SettingsWindow(QWidget* window, Native& native, Loop& loop, Rand rand, const QString& prefsFile,
                 views::Confirm& confirm);
  ~SettingsWindow() override;

  // Builds and loads the page unless it was; true when it did now.
  bool load();
  // The pane on show: "p-pet", "p-notice", "p-acc" or "p-about".
  QString currentPane() const;
  void showPane(const QString& id);
  // The session last read; none while unbound.
  const std::optional<SessionInfo>& session() const { return session_; }

  static constexpr int kNavWidth = 140;

 private:
  void build();
  QWidget* buildNav(QWidget* parent);
  void buildRows(settings::PaneId pane, QWidget* into, QVBoxLayout* l);
  QWidget* control(const settings::RowSpec& row, QWidget* parent);

  void loadLocal();
  void loadAutostart();
  void loadAccount();
  void fillNotice(const SessionInfo& s);
  void setNoticeEnabled(bool enabled);
  void onFlip(const settings::RowSpec& row, bool on);
  void pushPrefs(const QJsonObject& patch);
  void unbind();

  std::unique_ptr<QWidget> owned_;
  QPointer<QWidget> window_;
  Native& native_;
  Loop& loop_;
  ApiClient client_;
  Prefs prefs_;
  views::Confirm& confirm_;

  std::optional<SessionInfo> session_;
  quint64 accountGen_ = 0;  // only the latest account load may fill the panes
  quint64 pushSeq_ = 0;     // changes sent, in order
  quint64 appliedSeq_ = 0;  // the latest change whose answer replaced the device
  bool unbinding_ = false;

  struct Tab {
    QPushButton* button;
    QWidget* pane;
  };
  std::vector<Tab> tabs_;
  QScrollArea* scroll_ = nullptr;
  std::map<QString, views::Switch*> switches_;  // by object name
  views::Pills* size_ = nullptr;
  views::Pills* level_ = nullptr;
  QLabel* quietRange_ = nullptr;
  QLabel* noticeError_ = nullptr;
  QWidget* noticeBody_ = nullptr;
  std::unique_ptr<settings::AccountPane> account_;
  settings::AboutPane* about_ = nullptr;    // set once the page is built
  std::optional<UpdateInfo> pendingOffer_;  // an update announced before the page was built
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv
