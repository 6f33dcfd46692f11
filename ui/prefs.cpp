#include "ui/prefs.h"

#include <QSettings>
#include <cmath>

namespace kv {

const PrefSpec& prefSpec(Pref p) {
  const PrefSpec& s = kPrefTable[size_t(p)];
  Q_ASSERT(s.pref == p);
  return s;
}

namespace {
// The table is in the enum's order, so a lookup is an index.
constexpr bool tableInOrder() {
  for (size_t i = 0; i < std::size(kPrefTable); ++i)
    if (size_t(kPrefTable[i].pref) != i) return false;
  return true;
}
static_assert(tableInOrder());

std::optional<double> finiteNumber(const QString& text) {
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}
}  // namespace

Prefs::Prefs(const QString& file)
    : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

Prefs::~Prefs() = default;

std::optional<QString> Prefs::text(Pref p) const {
  // Every window of the process reads through QSettings objects on the same file, which Qt
  // backs by one shared in-memory copy: a write by one is seen by the next read of another
  // without going back to the disk on every read (the pet reads several keys per frame).
  // The status is sticky: after one failed write it stays AccessError, yet the values read
  // are still good. Only a file that could not be parsed makes the reads unreliable.
  const QVariant v = settings_->value(QLatin1String(prefSpec(p).key));
  if (!v.isValid() || settings_->status() == QSettings::FormatError) return std::nullopt;
  return v.toString();
}

void Prefs::set(Pref p, const QString& value) {
  settings_->setValue(QLatin1String(prefSpec(p).key), value);
  settings_->sync();  // written at once: nothing is lost if the machine goes down
}

void Prefs::setMillis(Pref p, double ms) {
  Q_ASSERT(prefSpec(p).kind == PrefKind::Millis);
  set(p, QString::number(std::isfinite(ms) ? std::llround(ms) : 0));
}

void Prefs::remove(Pref p) {
  settings_->remove(QLatin1String(prefSpec(p).key));
  settings_->sync();
}

bool Prefs::on(Pref p) const {
  const PrefSpec& s = prefSpec(p);
  Q_ASSERT(s.kind == PrefKind::Switch);
  return text(p).value_or(QLatin1String(s.fallback)) != QLatin1String("0");
}

std::optional<double> Prefs::number(Pref p) const {
  Q_ASSERT(prefSpec(p).kind == PrefKind::Number || prefSpec(p).kind == PrefKind::Millis);
  const auto v = text(p);
  return v ? finiteNumber(*v) : std::nullopt;
}

double Prefs::millis(Pref p) const {
  const PrefSpec& s = prefSpec(p);
  Q_ASSERT(s.kind == PrefKind::Millis);
  if (const auto v = number(p)) return *v;
  return finiteNumber(QLatin1String(s.fallback)).value_or(0);
}

double Prefs::unitFor(const std::optional<QString>& sizeName) {
  if (sizeName == QLatin1String("small")) return 1.5;
  if (sizeName == QLatin1String("large")) return 2.5;
  return 2;  // medium, and whatever else is stored
}

double Prefs::sizeUnit() const { return unitFor(text(Pref::Size)); }

}  // namespace kv
