#pragma once
// The one lenient reader of JSON object fields behind every record decoder: an absent, null
// or mistyped field gives the fallback, a number must be finite, and nothing ever throws.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace kv::json {

class Fields {
 public:
  // Anything but an object reads as an empty object.
  explicit Fields(const QJsonValue& v) : o_(v.isObject() ? v.toObject() : QJsonObject()) {}
  explicit Fields(const QJsonObject& o) : o_(o) {}

  const QJsonObject& raw() const { return o_; }
  bool has(const char* key) const { return o_.contains(QLatin1String(key)); }
  QJsonValue value(const char* key) const { return o_.value(QLatin1String(key)); }

  std::optional<double> optNum(const char* key) const {
    const QJsonValue v = value(key);
    if (v.isDouble() && std::isfinite(v.toDouble())) return v.toDouble();
    return std::nullopt;
  }
  double num(const char* key, double fallback = 0) const { return optNum(key).value_or(fallback); }
  // A number above 0, else the fallback.
  double positive(const char* key, double fallback) const {
    const double d = num(key, fallback);
    return d > 0 ? d : fallback;
  }
  // A whole number of type T, the fraction cut; out-of-range values are clamped, since
  // converting them is undefined.
  template <class T>
  T whole(const char* key) const {
    const double v = num(key);
    if (v <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (v >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return T(v);
  }
  // An id: a whole number (fraction cut) that a double still names exactly, else 0.
  qint64 id(const char* key) const {
    const double d = num(key);
    return std::abs(d) <= kExactLimit ? qint64(d) : 0;
  }

  QString text(const char* key) const { return value(key).toString(); }
  std::optional<QString> optText(const char* key) const {
    const QJsonValue v = value(key);
    if (v.isString()) return v.toString();
    return std::nullopt;
  }
  bool flag(const char* key, bool fallback = false) const {
    const QJsonValue v = value(key);
    return v.isBool() ? v.toBool() : fallback;
  }

  // A nested object's fields (empty when it is not an object).
  Fields fields(const char* key) const { return Fields(value(key)); }
  QJsonObject object(const char* key) const { return fields(key).o_; }
  std::optional<QJsonObject> optObject(const char* key) const {
    const QJsonValue v = value(key);
    if (v.isObject()) return v.toObject();
    return std::nullopt;
  }
  QJsonArray array(const char* key) const { return value(key).toArray(); }
  // The strings of a list; other entries are skipped.
  QStringList texts(const char* key) const {
    QStringList out;
    for (const QJsonValue& e : array(key))
      if (e.isString()) out.append(e.toString());
    return out;
  }
  // The objects of a list, each decoded by `from`; other entries are skipped.
  template <class T, class F>
  std::vector<T> objects(const char* key, F from) const {
    std::vector<T> out;
    const QJsonArray a = array(key);
    out.reserve(size_t(a.size()));
    for (const QJsonValue& e : a)
      if (e.isObject()) out.push_back(from(e));
    return out;
  }

  // Beyond 2^53 a double no longer names one whole number.
  static constexpr double kExactLimit = 9007199254740992.0;

 private:
  QJsonObject o_;
};

}  // namespace kv::json
