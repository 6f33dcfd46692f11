#pragma once
#include <QWidget>

namespace kv {

struct WindowDef {
  QString label;
  QString title;
  int width;
  int height;
  bool transparent;  // frameless, translucent, always on top, no taskbar entry, not focused
  bool resizable;
};

// A top-level window of the host. Bind and settings refuse close requests and hide instead,
// so their controllers keep their state and timers.
class HostWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit HostWindow(const WindowDef& def);
  const QString& label() const { return label_; }
  void setHideOnClose(bool on) { hideOnClose_ = on; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QString label_;
  bool hideOnClose_ = false;
};

}  // namespace kv
