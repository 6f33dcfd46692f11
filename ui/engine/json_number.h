#pragma once
// Numbers in looks and choreography come from the service: a JSON number or a numeric text
// counts, anything else (and anything not finite) takes the caller's default.

#include <QJsonValue>
#include <QString>
#include <cmath>

namespace kv::engine {

inline double jsonNumber(const QJsonValue& v, double dflt) {
  if (v.isDouble() && std::isfinite(v.toDouble())) return v.toDouble();
  if (v.isString()) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return dflt;
}

}  // namespace kv::engine
