#pragma once
// The local preference store: one per-machine key/value store of texts shared by every window.
// Values are read at each use and never cached, so a change made by one window is seen by the
// others at their next read. Failed reads count as absent; failed writes are ignored.

#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace kv {

namespace keys {
inline constexpr const char* kSeen = "kv-desktop-seen";
inline constexpr const char* kDndUntil = "kv-desktop-dnd-until";
inline constexpr const char* kSize = "kv-desktop-size";
inline constexpr const char* kRoam = "kv-desktop-roam";
inline constexpr const char* kHideBusy = "kv-desktop-hide-busy";
inline constexpr const char* kX = "kv-desktop-x";
inline constexpr const char* kPerch = "kv-desktop-perch";
inline constexpr const char* kVisitors = "kv-desktop-visitors";
inline constexpr const char* kNeed = "kv-desktop-need";
inline constexpr const char* kNeedCount = "kv-desktop-need-count";
inline constexpr const char* kTouchedAt = "kv-desktop-touched-at";
inline constexpr const char* kVisitorSeen = "kv-desktop-visitor-seen";
inline constexpr const char* kSkipVersion = "kv-desktop-skip-version";
inline constexpr const char* kUpdateSnooze = "kv-desktop-update-snooze";
inline constexpr const char* kAutoUpdate = "kv-desktop-auto-update";
inline constexpr const char* kTips = "kv-desktop-tips";
}  // namespace keys

class Prefs {
 public:
  // Backed by an INI file; every read goes back to the file so other windows' writes show.
  explicit Prefs(const QString& file);
  ~Prefs();

  std::optional<QString> get(const QString& key) const;
  void set(const QString& key, const QString& value);
  void remove(const QString& key);

  // Switches are on unless the value is exactly "0".
  bool on(const QString& key) const;
  // A finite decimal number, else nullopt ("abc", "1e999", "NaN", absent).
  std::optional<double> number(const QString& key) const;
  // Milliseconds stored as decimal text; 0 when absent or unreadable.
  double millis(const QString& key) const;
  // Logical pixels per sprite pixel: small 1.5, medium 2, large 2.5; anything else 2.
  double sizeUnit() const;

  static double unitFor(const std::optional<QString>& sizeName);

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace kv
