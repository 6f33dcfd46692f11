#pragma once
// The pane "账号": the bound account with its unbind button, or the offer to bind.

#include <QString>

#include "ui/api/service_records.h"

class QLabel;
class QPushButton;
class QWidget;

namespace kv::settings {

// "2026/11/8": the local date of a service time (Unix seconds) as the zh-CN locale writes it.
QString zhDate(double unixSeconds);

class AccountPane {
 public:
  explicit AccountPane(QWidget* pane);

  // Neither part shows until the first answer says which.
  void showBound(bool bound);
  void fill(const SessionInfo& session);

  QPushButton* unbindButton() const { return unbind_; }
  QPushButton* bindButton() const { return bindNow_; }

 private:
  QWidget* bound_ = nullptr;
  QWidget* unbound_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* meta_ = nullptr;
  QLabel* device_ = nullptr;
  QPushButton* unbind_ = nullptr;
  QPushButton* bindNow_ = nullptr;
};

}  // namespace kv::settings
