#pragma once
// A yes-or-no question to the user. Controllers ask through the interface, so tests answer
// it; the program hands them the message box.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace kv::views {

class Confirm {
 public:
  virtual ~Confirm() = default;
  // Asks `text`; `answer` runs later with true for yes, false for no or a dismissed dialog.
  virtual void ask(const QString& title, const QString& text, std::function<void(bool)> answer) = 0;
};

// A modal message box over `parent` with the buttons "是" and "否" ("否" is the default). It
// is opened without a nested event loop: the pet keeps moving while it waits.
class MessageBoxConfirm final : public Confirm {
 public:
  explicit MessageBoxConfirm(QWidget* parent) : parent_(parent) {}
  void ask(const QString& title, const QString& text, std::function<void(bool)> answer) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace kv::views
