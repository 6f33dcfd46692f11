/*
 * Decodes notice and quiet-hours records from service JSON through json::Fields, keeping only
 * values that pass their checks, and encodes both back into JSON objects.
 */
#include "ui/api/notice_records.h"

#include <cmath>

#include "common/json_fields.h"

namespace kv {

using json::Fields;

Notice noticeFrom(const QJsonObject& o) {
  const Fields f(o);
  Notice n;
  n.id = f.text("id");
  const QJsonArray ids = f.array("ids");
  n.ids.reserve(ids.size());
  // Ids may come as non-empty strings or as whole finite numbers within kExactLimit, which become
  // decimal strings; e.g. 42.0 becomes "42" and 4.5 is dropped.
  for (const QJsonValue& v : ids) {
    if (v.isString()) {
      if (!v.toString().isEmpty()) n.ids.append(v.toString());
    } else if (v.isDouble()) {
      const double d = v.toDouble();
      if (std::isfinite(d) && d == std::floor(d) && std::abs(d) <= Fields::kExactLimit)
        n.ids.append(QString::number(qint64(d)));
    }
  }
  // count is kept only when positive, floored and capped at COUNT_CAP, e.g. 3.7 becomes 3;
  // otherwise it keeps its default.
  if (const auto count = f.optNum("count"); count && *count > 0)
    n.count = qint64(std::min(std::floor(*count), double(COUNT_CAP)));
  // created_at is kept only when positive.
  if (const auto created = f.optNum("created_at"); created && *created > 0) n.created_at = *created;
  n.priority = f.text("priority");
  n.text = f.text("text");
  n.category = f.text("category");
  n.category_name = f.text("category_name");
  n.reaction = f.text("reaction");
  n.web = f.text("web");
  return n;
}

std::vector<Notice> noticesFrom(const QJsonArray& a) {
  std::vector<Notice> out;
  out.reserve(size_t(a.size()));
  // Entries that are not objects are skipped, so the result may be shorter than the array.
  for (const QJsonValue& v : a)
    if (v.isObject()) out.push_back(noticeFrom(v.toObject()));
  return out;
}

QuietHours quietHoursFrom(const QJsonObject& o) {
  const Fields f(o);
  return {f.flag("enabled"), f.text("start"), f.text("end")};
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
  // web is written only when non-empty, while every other field is always written.
  if (!n.web.isEmpty()) o.insert(QLatin1String("web"), n.web);
  return o;
}

QJsonObject toJson(const QuietHours& q) {
  return {{"enabled", q.enabled}, {"start", q.start}, {"end", q.end}};
}

}  // namespace kv
