#include "ui/prefs.h"

#include <QSettings>
#include <cmath>

namespace kv {

Prefs::Prefs(const QString& file)
    : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

Prefs::~Prefs() = default;

std::optional<QString> Prefs::get(const QString& key) const {
  // Every window of the process reads through QSettings objects on the same file, which Qt
  // backs by one shared in-memory copy: a write by one is seen by the next read of another
  // without going back to the disk on every read (the pet reads several keys per frame).
  // The status is sticky: after one failed write it stays AccessError, yet the values read
  // are still good. Only a file that could not be parsed makes the reads unreliable.
  const QVariant v = settings_->value(key);
  if (!v.isValid() || settings_->status() == QSettings::FormatError) return std::nullopt;
  return v.toString();
}

void Prefs::set(const QString& key, const QString& value) {
  settings_->setValue(key, value);
  settings_->sync();  // written at once: nothing is lost if the machine goes down
}

void Prefs::remove(const QString& key) {
  settings_->remove(key);
  settings_->sync();
}

bool Prefs::on(const QString& key) const {
  return get(key).value_or(QString()) != QLatin1String("0");
}

std::optional<double> Prefs::number(const QString& key) const {
  const auto v = get(key);
  if (!v) return std::nullopt;
  bool ok = false;
  const double d = v->trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

double Prefs::millis(const QString& key) const { return number(key).value_or(0); }

double Prefs::unitFor(const std::optional<QString>& sizeName) {
  if (sizeName == QLatin1String("small")) return 1.5;
  if (sizeName == QLatin1String("large")) return 2.5;
  return 2;
}

double Prefs::sizeUnit() const { return unitFor(get(keys::kSize)); }

}  // namespace kv
