#pragma once
// What every native module gets: the bridge to register its commands on, the one shared
// state, the four windows by label and the clock.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "common/loop.h"
#include "common/records.h"
#include "native/host/bridge.h"

namespace kv {

// A locked value: copied in or out under its own lock, never held across a call.
template <class T>
class Locked {
 public:
  T get() const {
    std::lock_guard lock(m_);
    return v_;
  }
  void set(T v) {
    std::lock_guard lock(m_);
    v_ = std::move(v);
  }

 private:
  mutable std::mutex m_;
  T v_{};
};

struct UpdatePackage {
  QString version;
  QByteArray bytes;
};

struct PetState {
  Locked<std::vector<HitRect>> pet_hits;
  Locked<std::vector<HitRect>> visitor_hits;
  Locked<TrayState> tray;
  Locked<std::optional<UpdatePackage>> pending_update;
  std::atomic<bool> dragging{false};
  std::atomic<bool> auto_update{true};
};

namespace labels {
inline const QString kPet = QStringLiteral("pet");
inline const QString kVisitor = QStringLiteral("visitor");
inline const QString kBind = QStringLiteral("bind");
inline const QString kSettings = QStringLiteral("settings");
}  // namespace labels

// Windows are looked up by label at every use; a missing one is nullptr.
class WindowRegistry {
 public:
  void put(const QString& label, QWidget* w) { windows_.insert(label, w); }
  QWidget* get(const QString& label) const { return windows_.value(label).data(); }

 private:
  QHash<QString, QPointer<QWidget>> windows_;
};

struct NativeContext {
  Bridge& bridge;
  PetState& state;
  WindowRegistry& windows;
  Loop& loop;
};

// Each native area registers its commands on the bridge; host start-up calls these in order.
void registerWindowCommands(NativeContext& ctx);     // pet and visitor window management
void registerSecondaryCommands(NativeContext& ctx);  // open_window, close_window
void registerServiceCommands(NativeContext& ctx);  // credentials, identity, log, links, QR
void registerProxyCommands(NativeContext& ctx);    // api_call
void registerObserveCommands(NativeContext& ctx);  // desktop observation

// Set-up of the transparent windows (all desktops, ignore the mouse) and the background
// pollers of window management (click-through poller, topmost keeper).
void setupTransparentWindows(NativeContext& ctx);
void startWindowPollers(NativeContext& ctx);

// The internal open operation of the bind and settings windows: empty on success, else the
// failure text. Also used by the tray, the second launch and the first-start bind opener.
QString openSecondaryWindow(NativeContext& ctx, const QString& label);

}  // namespace kv
