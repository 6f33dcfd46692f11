#pragma once
#include <QWidget>
#include <vector>

namespace kv {

struct WindowDef {
  QString label;
  QString title;
  int width;
  int height;
  bool transparent;  // frameless, translucent, always on top, no taskbar entry, not focused
  bool resizable;
};

// The four windows of the process, in creation order: pet, visitor, bind, settings.
const std::vector<WindowDef>& windowDefs();
// The definition of the window with that label (labels::kPet ...); the pet's for others.
const WindowDef& windowDef(const QString& label);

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
