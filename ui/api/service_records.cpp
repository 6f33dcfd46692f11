#include "ui/api/service_records.h"

#include <cmath>

namespace kv {

namespace {

QJsonObject obj(const QJsonValue& v) { return v.isObject() ? v.toObject() : QJsonObject(); }

double num(const QJsonObject& o, QLatin1String key, double fallback = 0) {
  const QJsonValue v = o.value(key);
  return v.isDouble() && std::isfinite(v.toDouble()) ? v.toDouble() : fallback;
}

std::optional<double> optNum(const QJsonObject& o, QLatin1String key) {
  const QJsonValue v = o.value(key);
  if (v.isDouble() && std::isfinite(v.toDouble())) return v.toDouble();
  return std::nullopt;
}

// Ids are whole numbers (a fraction is cut); beyond 2^53 a double no longer names one id, so 0.
qint64 id(const QJsonObject& o, QLatin1String key) {
  const double d = num(o, key);
  return std::abs(d) <= 9007199254740992.0 ? qint64(d) : 0;
}

QString text(const QJsonObject& o, QLatin1String key) { return o.value(key).toString(); }

std::optional<QString> optText(const QJsonObject& o, QLatin1String key) {
  const QJsonValue v = o.value(key);
  if (v.isString()) return v.toString();
  return std::nullopt;
}

bool flag(const QJsonObject& o, QLatin1String key, bool fallback = false) {
  const QJsonValue v = o.value(key);
  return v.isBool() ? v.toBool() : fallback;
}

QStringList texts(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& e : v.toArray())
    if (e.isString()) out.append(e.toString());
  return out;
}

template <class T, class F>
std::vector<T> objects(const QJsonValue& v, F from) {
  std::vector<T> out;
  for (const QJsonValue& e : v.toArray())
    if (e.isObject()) out.push_back(from(e));
  return out;
}

double positiveOr(const QJsonObject& o, QLatin1String key, double fallback) {
  const double d = num(o, key, fallback);
  return d > 0 ? d : fallback;
}

Visitor visitorFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  return {id(o, QLatin1String("user_id")), text(o, QLatin1String("nickname")),
          text(o, QLatin1String("avatar"))};
}

}  // namespace

std::optional<bool> DevicePrefs::category(const QString& name) const {
  for (const auto& [key, on] : categories)
    if (key == name) return on;
  return std::nullopt;
}

BindTicket bindTicketFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  BindTicket t;
  t.poll_token = text(o, QLatin1String("poll_token"));
  t.qr_content = text(o, QLatin1String("qr_content"));
  t.expires_in = num(o, QLatin1String("expires_in"));
  t.poll_interval = num(o, QLatin1String("poll_interval"));
  return t;
}

BindPollResult bindPollResultFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  BindPollResult r;
  r.status = text(o, QLatin1String("status"));
  if (o.value(QLatin1String("user")).isObject())
    r.nickname = text(o.value(QLatin1String("user")).toObject(), QLatin1String("nickname"));
  r.token = optText(o, QLatin1String("token"));
  r.message = optText(o, QLatin1String("message"));
  return r;
}

DevicePrefs devicePrefsFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  DevicePrefs p;
  p.level = text(o, QLatin1String("level"));
  const QJsonObject cats = obj(o.value(QLatin1String("categories")));
  for (auto it = cats.begin(); it != cats.end(); ++it)
    if (it.value().isBool()) p.categories.emplace_back(it.key(), it.value().toBool());
  p.quiet = quietHoursFrom(obj(o.value(QLatin1String("quiet"))));
  p.lock_hide = flag(o, QLatin1String("lock_hide"));
  p.mute_phone = flag(o, QLatin1String("mute_phone"), true);
  p.receive_visits = flag(o, QLatin1String("receive_visits"), true);
  return p;
}

DeviceInfo deviceInfoFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  DeviceInfo d;
  d.name = text(o, QLatin1String("name"));
  d.bound_at = num(o, QLatin1String("bound_at"));
  d.prefs = devicePrefsFrom(o.value(QLatin1String("prefs")));
  return d;
}

SessionInfo sessionInfoFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  SessionInfo s;
  s.nickname = text(obj(o.value(QLatin1String("user"))), QLatin1String("nickname"));
  s.device = deviceInfoFrom(o.value(QLatin1String("device")));
  s.categories = obj(o.value(QLatin1String("categories"))).keys();
  // A zero or negative interval would make the sync loop spin; it counts as absent.
  s.poll_seconds = positiveOr(o, QLatin1String("poll_seconds"), 10);
  s.idle_poll_seconds = positiveOr(o, QLatin1String("idle_poll_seconds"), 60);
  s.min_version = text(o, QLatin1String("min_version"));
  if (o.value(QLatin1String("release")).isObject()) {
    const QJsonObject r = o.value(QLatin1String("release")).toObject();
    s.release = ReleaseNote{text(r, QLatin1String("version")), text(r, QLatin1String("notes"))};
  }
  return s;
}

void applyPetFields(PetRecord& p, const QJsonObject& o) {
  const auto has = [&o](const char* key) { return o.contains(QLatin1String(key)); };
  if (has("name")) p.name = text(o, QLatin1String("name"));
  if (has("level")) p.level = num(o, QLatin1String("level"));
  if (has("status_text")) p.status_text = text(o, QLatin1String("status_text"));
  if (has("emotion")) {
    const QJsonObject e = obj(o.value(QLatin1String("emotion")));
    p.emotion = {text(e, QLatin1String("key")), text(e, QLatin1String("name"))};
  }
  if (has("state")) {
    const QJsonObject s = obj(o.value(QLatin1String("state")));
    p.state = {num(s, QLatin1String("satiety")), num(s, QLatin1String("mood")),
               num(s, QLatin1String("cleanliness")), num(s, QLatin1String("energy"))};
  }
  if (has("sleeping")) p.sleeping = flag(o, QLatin1String("sleeping"));
  if (has("needs")) p.needs = texts(o.value(QLatin1String("needs")));
  if (has("expression")) {
    const QJsonObject e = obj(o.value(QLatin1String("expression")));
    p.expression = {flag(e, QLatin1String("member")), flag(e, QLatin1String("ready")),
                    texts(e.value(QLatin1String("actions")))};
  }
  if (has("sprite")) p.sprite = obj(o.value(QLatin1String("sprite")));
  if (has("equipped")) p.equipped = obj(o.value(QLatin1String("equipped")));
  if (has("appearance_version"))
    p.appearance_version = text(o, QLatin1String("appearance_version"));
}

PetRecord petRecordFrom(const QJsonValue& v) {
  PetRecord p;
  applyPetFields(p, obj(v));
  return p;
}

PetReply petReplyFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  PetReply r;
  r.appearance_version = text(o, QLatin1String("appearance_version"));
  if (o.value(QLatin1String("choreo")).isObject())
    r.choreo = o.value(QLatin1String("choreo")).toObject();
  if (o.value(QLatin1String("pet")).isObject())
    r.pet = petRecordFrom(o.value(QLatin1String("pet")));
  return r;
}

VisitorPet visitorPetFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  VisitorPet p;
  p.pet_id = id(o, QLatin1String("pet_id"));
  p.name = text(o, QLatin1String("name"));
  p.sprite = obj(o.value(QLatin1String("sprite")));
  p.equipped = obj(o.value(QLatin1String("equipped")));
  return p;
}

VisitRecord visitRecordFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  VisitRecord r;
  r.kind = text(o, QLatin1String("kind"));
  r.at = num(o, QLatin1String("at"));
  r.target_pet_name = text(o, QLatin1String("target_pet_name"));
  r.visitor = visitorFrom(o.value(QLatin1String("visitor")));
  if (o.value(QLatin1String("pet")).isObject())
    r.pet = visitorPetFrom(o.value(QLatin1String("pet")));
  r.stay_until = optNum(o, QLatin1String("stay_until"));
  if (optNum(o, QLatin1String("trip_id"))) r.trip_id = id(o, QLatin1String("trip_id"));
  r.phrases = texts(o.value(QLatin1String("phrases")));
  return r;
}

TripState tripStateFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  TripState t;
  t.state = text(o, QLatin1String("state"));
  t.ends_at = num(o, QLatin1String("ends_at"));
  t.host_pet_name = text(o, QLatin1String("host_pet_name"));
  t.mode = text(o, QLatin1String("mode"));
  t.recalled = flag(o, QLatin1String("recalled"));
  t.minutes = num(o, QLatin1String("minutes"), 1);
  t.flowers = num(o, QLatin1String("flowers"));
  t.pats = num(o, QLatin1String("pats"));
  t.message = text(o, QLatin1String("message"));
  t.host_name = text(o, QLatin1String("host_name"));
  return t;
}

TripGuest tripGuestFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  TripGuest g;
  g.trip_id = id(o, QLatin1String("trip_id"));
  g.ends_at = num(o, QLatin1String("ends_at"));
  g.phrases = texts(o.value(QLatin1String("phrases")));
  g.visitor = visitorFrom(o.value(QLatin1String("visitor")));
  g.visitor.avatar.clear();
  g.pet = visitorPetFrom(o.value(QLatin1String("pet")));
  return g;
}

SyncResult syncResultFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  SyncResult s;
  s.changed = flag(o, QLatin1String("changed"));
  // The token may rotate on any answer, changed or not.
  s.rotate_token = optText(o, QLatin1String("rotate_token"));
  if (!s.changed) return s;
  s.v = text(o, QLatin1String("v"));
  s.cursor = optNum(o, QLatin1String("cursor"));
  s.acursor = optNum(o, QLatin1String("acursor"));
  s.vcursor = optNum(o, QLatin1String("vcursor"));
  for (const QJsonValue& e : o.value(QLatin1String("notices")).toArray())
    if (e.isObject()) s.notices.push_back(noticeFrom(e.toObject()));
  s.closed = texts(o.value(QLatin1String("closed")));
  if (o.value(QLatin1String("pet")).isObject()) s.pet = o.value(QLatin1String("pet")).toObject();
  s.visitors = objects<VisitRecord>(o.value(QLatin1String("visitors")), visitRecordFrom);
  if (o.contains(QLatin1String("trip"))) {
    s.hasTrip = true;
    if (o.value(QLatin1String("trip")).isObject())
      s.trip = tripStateFrom(o.value(QLatin1String("trip")));
  }
  s.guests = objects<TripGuest>(o.value(QLatin1String("guests")), tripGuestFrom);
  return s;
}

TripFriends tripFriendsFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  TripFriends t;
  t.remaining = num(o, QLatin1String("remaining"));
  t.minutes = num(o, QLatin1String("minutes"));
  if (o.value(QLatin1String("active")).isObject())
    t.active = text(o.value(QLatin1String("active")).toObject(), QLatin1String("host_pet_name"));
  t.friends = objects<TripFriend>(o.value(QLatin1String("friends")), [](const QJsonValue& e) {
    const QJsonObject f = e.toObject();
    return TripFriend{id(f, QLatin1String("pet_id")), text(f, QLatin1String("name")),
                      text(f, QLatin1String("owner_name")), text(f, QLatin1String("status"))};
  });
  return t;
}

TripStarted tripStartedFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  return {text(o, QLatin1String("host_pet_name")), num(o, QLatin1String("ends_at")),
          text(o, QLatin1String("mode"))};
}

ActResult actResultFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  return {text(o, QLatin1String("effect")), optText(o, QLatin1String("note"))};
}

VisitorActResult visitorActResultFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  return {flag(o, QLatin1String("already")), num(o, QLatin1String("gain"))};
}

ChatRecent chatRecentFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  ChatRecent c;
  c.title = text(o, QLatin1String("title"));
  c.full = flag(o, QLatin1String("full"));
  c.can_reply = flag(o, QLatin1String("can_reply"));
  c.messages = objects<ChatMessage>(o.value(QLatin1String("messages")), [](const QJsonValue& e) {
    const QJsonObject m = e.toObject();
    return ChatMessage{flag(m, QLatin1String("mine")), text(m, QLatin1String("sender")),
                       text(m, QLatin1String("text"))};
  });
  return c;
}

ChatReplyResult chatReplyResultFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  return {text(o, QLatin1String("status")), text(o, QLatin1String("text"))};
}

ProactiveResult proactiveResultFrom(const QJsonValue& v) {
  return {flag(obj(v), QLatin1String("allowed"))};
}

TripMessageResult tripMessageResultFrom(const QJsonValue& v) {
  return {text(obj(v), QLatin1String("message"))};
}

RevokedPayload revokedPayloadFrom(const QJsonValue& v) {
  const QJsonObject o = obj(v);
  return {text(o, QLatin1String("reason")), text(o, QLatin1String("reason_text"))};
}

QJsonObject toJson(const RevokedPayload& p) {
  return {{"reason", p.reason}, {"reason_text", p.reason_text}};
}

QJsonObject toJson(const VisitorPet& p) {
  return {{"pet_id", double(p.pet_id)},
          {"name", p.name},
          {"sprite", p.sprite},
          {"equipped", p.equipped}};
}

QJsonObject toJson(const VisitRecord& r) {
  QJsonObject o{{"kind", r.kind},
                {"at", r.at},
                {"target_pet_name", r.target_pet_name},
                {"visitor", QJsonObject{{"user_id", double(r.visitor.user_id)},
                                        {"nickname", r.visitor.nickname},
                                        {"avatar", r.visitor.avatar}}},
                {"pet", r.pet ? QJsonValue(toJson(*r.pet)) : QJsonValue()}};
  if (r.stay_until) o.insert("stay_until", *r.stay_until);
  if (r.trip_id) o.insert("trip_id", double(*r.trip_id));
  if (!r.phrases.isEmpty()) o.insert("phrases", QJsonArray::fromStringList(r.phrases));
  return o;
}

}  // namespace kv
