#pragma once
// The local preference store: one per-machine key/value store of texts shared by every window.
// Each key is listed once in a table with its kind and its default; callers ask for a typed
// value and never parse. Values are read at each use and never cached, so a change made by one
// window is seen by the others at their next read. Failed reads count as absent; failed writes
// are ignored.

#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace kv {

enum class Pref {
  Seen,
  DndUntil,
  Size,
  Roam,
  HideBusy,
  X,
  Perch,
  Visitors,
  Need,
  NeedCount,
  TouchedAt,
  VisitorSeen,
  SkipVersion,
  UpdateSnooze,
  AutoUpdate,
  Tips,
};

enum class PrefKind {
  Switch,  // on unless the value is exactly "0"
  Number,  // a finite decimal number, else absent
  Millis,  // milliseconds as decimal text; absent or unreadable reads as the default
  Size,    // small, medium or large; anything else reads as the default
  Text,    // stored and read as it stands
};

struct PrefSpec {
  Pref pref;
  const char* key;
  PrefKind kind;
  const char* fallback;  // what an absent or unreadable value reads as; null: absent
};

// Every key of the program, once.
inline constexpr PrefSpec kPrefTable[] = {
    {Pref::Seen, "kv-desktop-seen", PrefKind::Text, nullptr},
    {Pref::DndUntil, "kv-desktop-dnd-until", PrefKind::Millis, "0"},
    {Pref::Size, "kv-desktop-size", PrefKind::Size, "medium"},
    {Pref::Roam, "kv-desktop-roam", PrefKind::Switch, "1"},
    {Pref::HideBusy, "kv-desktop-hide-busy", PrefKind::Switch, "1"},
    {Pref::X, "kv-desktop-x", PrefKind::Number, nullptr},
    {Pref::Perch, "kv-desktop-perch", PrefKind::Switch, "1"},
    {Pref::Visitors, "kv-desktop-visitors", PrefKind::Switch, "1"},
    {Pref::Need, "kv-desktop-need", PrefKind::Switch, "1"},
    {Pref::NeedCount, "kv-desktop-need-count", PrefKind::Text, nullptr},
    {Pref::TouchedAt, "kv-desktop-touched-at", PrefKind::Millis, "0"},
    {Pref::VisitorSeen, "kv-desktop-visitor-seen", PrefKind::Text, nullptr},
    {Pref::SkipVersion, "kv-desktop-skip-version", PrefKind::Text, nullptr},
    {Pref::UpdateSnooze, "kv-desktop-update-snooze", PrefKind::Millis, "0"},
    {Pref::AutoUpdate, "kv-desktop-auto-update", PrefKind::Switch, "1"},
    {Pref::Tips, "kv-desktop-tips", PrefKind::Text, nullptr},
};

const PrefSpec& prefSpec(Pref p);

class Prefs {
 public:
  // Backed by an INI file; every read goes back to the file so other windows' writes show.
  explicit Prefs(const QString& file);
  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  // The stored text, whatever the kind.
  std::optional<QString> text(Pref p) const;
  void set(Pref p, const QString& value);
  void setMillis(Pref p, double ms);
  void remove(Pref p);

  // Typed reads; each asks for a key of its own kind.
  bool on(Pref p) const;
  std::optional<double> number(Pref p) const;
  double millis(Pref p) const;
  // Logical pixels per sprite pixel of the stored size: small 1.5, medium 2, large 2.5.
  double sizeUnit() const;

  static double unitFor(const std::optional<QString>& sizeName);

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace kv
