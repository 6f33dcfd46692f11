#pragma once
// The pane "关于": the running version and the update check by hand. An update once known
// (found here or told by the updater) turns the button into "更新并重启", and the next click
// installs it.

#include <QObject>
#include <memory>
#include <optional>

#include "common/records.h"
#include "ui/native/gateway.h"

class QLabel;
class QPushButton;
class QWidget;

namespace kv::settings {

class AboutPane final : public QObject {
 public:
  AboutPane(QWidget* pane, Native& native);

  // Asks for the running version; the first text stays when that fails.
  void loadVersion();
  // The button, or the tray's update check.
  void checkUpdate();
  // The updater's background check found `info`.
  void offer(const UpdateInfo& info);
  const std::optional<UpdateInfo>& pending() const { return pending_; }

 private:
  void remember(const UpdateInfo& info);
  void install();
  void check();

  Native& native_;
  QLabel* version_ = nullptr;
  QLabel* text_ = nullptr;
  QPushButton* button_ = nullptr;
  std::optional<UpdateInfo> pending_;
  bool busy_ = false;  // a check or an install awaits its answer
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv::settings
