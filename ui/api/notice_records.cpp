#include "ui/api/notice_records.h"

#include <cmath>

namespace kv {

namespace {

QString text(const QJsonObject& o, const char* key) {
  return o.value(QLatin1String(key)).toString();
}

// Numbers beyond 2^53 are not exact in JSON; ids that large are not whole-number ids.
constexpr double kExactLimit = 9007199254740992.0;

}  // namespace

Notice noticeFrom(const QJsonObject& o) {
  Notice n;
  n.id = text(o, "id");
  const QJsonArray ids = o.value(QLatin1String("ids")).toArray();
  n.ids.reserve(ids.size());
  for (const QJsonValue& v : ids) {
    if (v.isString()) {
      if (!v.toString().isEmpty()) n.ids.append(v.toString());
    } else if (v.isDouble()) {
      const double d = v.toDouble();
      if (std::isfinite(d) && d == std::floor(d) && std::abs(d) <= kExactLimit)
        n.ids.append(QString::number(qint64(d)));
    }
  }
  const QJsonValue count = o.value(QLatin1String("count"));
  if (count.isDouble() && std::isfinite(count.toDouble()) && count.toDouble() > 0)
    n.count = qint64(std::min(std::floor(count.toDouble()), double(COUNT_CAP)));
  const QJsonValue created = o.value(QLatin1String("created_at"));
  if (created.isDouble() && std::isfinite(created.toDouble()) && created.toDouble() > 0)
    n.created_at = created.toDouble();
  n.priority = text(o, "priority");
  n.text = text(o, "text");
  n.category = text(o, "category");
  n.category_name = text(o, "category_name");
  n.reaction = text(o, "reaction");
  n.web = text(o, "web");
  return n;
}

std::vector<Notice> noticesFrom(const QJsonArray& a) {
  std::vector<Notice> out;
  out.reserve(size_t(a.size()));
  for (const QJsonValue& v : a)
    if (v.isObject()) out.push_back(noticeFrom(v.toObject()));
  return out;
}

QuietHours quietHoursFrom(const QJsonObject& o) {
  return {o.value(QLatin1String("enabled")).toBool(false), text(o, "start"), text(o, "end")};
}

QJsonObject toJson(const Notice& n) {
  QJsonObject o{{"id", n.id},
                {"ids", QJsonArray::fromStringList(n.ids)},
                {"count", double(n.count)},
                {"priority", n.priority},
                {"created_at", n.created_at},
                {"text", n.text},
                {"category", n.category},
                {"category_name", n.category_name},
                {"reaction", n.reaction}};
  if (!n.web.isEmpty()) o.insert(QLatin1String("web"), n.web);
  return o;
}

QJsonObject toJson(const QuietHours& q) {
  return {{"enabled", q.enabled}, {"start", q.start}, {"end", q.end}};
}

}  // namespace kv
