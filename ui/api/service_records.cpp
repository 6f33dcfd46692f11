/*
 * Turns the envelope `data` of each service call into the records of service_records.h, and turns
 * three of them back into JSON for events sent onward. Each decoder wraps its value in a
 * json::Fields reader and copies members one by one, so a missing or mistyped member only costs
 * that member. syncResultFrom is the hub: a changed answer pulls notices through noticeFrom,
 * visitors through visitRecordFrom, the trip through tripStateFrom and guests through
 * tripGuestFrom. The pet stays a raw object for applyPetFields, which petRecordFrom also uses on a
 * fresh record, so full and partial pets are read by the same code.
 */
#include "ui/api/service_records.h"

#include "common/json_fields.h"

namespace kv {

namespace {

using json::Fields;

// Takes an already opened reader rather than a value, because both callers reach the visitor
// through a nested `fields("visitor")`.
Visitor visitorFrom(const Fields& f) {
  return {f.id("user_id"), f.text("nickname"), f.text("avatar")};
}

}  // namespace

// Linear search over the pairs; the first pair with that name wins. nullopt means the service sent
// no boolean for the category, which is not the same as false.
std::optional<bool> DevicePrefs::category(const QString& name) const {
  for (const auto& [key, on] : categories)
    if (key == name) return on;
  return std::nullopt;
}

BindTicket bindTicketFrom(const QJsonValue& v) {
  const Fields f(v);
  // Positional initialisation: the order must stay poll_token, qr_content, expires_in,
  // poll_interval, as the members are declared.
  return {f.text("poll_token"), f.text("qr_content"), f.num("expires_in"), f.num("poll_interval")};
}

BindPollResult bindPollResultFrom(const QJsonValue& v) {
  const Fields f(v);
  BindPollResult r;
  r.status = f.text("status");
  // The nickname is set only when `user` is an object, so callers can tell "no user sent" from an
  // empty nickname.
  if (f.optObject("user")) r.nickname = f.fields("user").text("nickname");
  r.token = f.optText("token");
  r.message = f.optText("message");
  return r;
}

DevicePrefs devicePrefsFrom(const QJsonValue& v) {
  const Fields f(v);
  DevicePrefs p;
  p.level = f.text("level");
  const QJsonObject cats = f.object("categories");
  // Only boolean members are kept; a category sent as 1 or "true" is dropped, and category() then
  // answers nullopt for it.
  for (auto it = cats.begin(); it != cats.end(); ++it)
    if (it.value().isBool()) p.categories.emplace_back(it.key(), it.value().toBool());
  p.quiet = quietHoursFrom(f.object("quiet"));
  p.lock_hide = f.flag("lock_hide");
  p.mute_phone = f.flag("mute_phone", true);
  p.receive_visits = f.flag("receive_visits", true);
  return p;
}

DeviceInfo deviceInfoFrom(const QJsonValue& v) {
  const Fields f(v);
  // `prefs` goes through devicePrefsFrom whatever it holds; a non-object yields default prefs,
  // with mute_phone and receive_visits still true.
  return {f.text("name"), f.num("bound_at"), devicePrefsFrom(f.value("prefs"))};
}

SessionInfo sessionInfoFrom(const QJsonValue& v) {
  const Fields f(v);
  SessionInfo s;
  s.nickname = f.fields("user").text("nickname");
  s.device = deviceInfoFrom(f.value("device"));
  // Only the member names are used; the values under `categories` are ignored here.
  s.categories = f.object("categories").keys();
  // A zero or negative interval would make the sync loop spin; it counts as absent.
  s.poll_seconds = f.positive("poll_seconds", 10);
  s.idle_poll_seconds = f.positive("idle_poll_seconds", 60);
  s.min_version = f.text("min_version");
  if (f.optObject("release")) {
    const Fields r = f.fields("release");
    s.release = ReleaseNote{r.text("version"), r.text("notes")};
  }
  return s;
}

// Each group is overwritten only when its key is present, but a present group is replaced whole:
// `"state": {"mood": 5}` sets mood to 5 and satiety, cleanliness and energy to 0, not to their old
// values.
void applyPetFields(PetRecord& p, const QJsonObject& o) {
  const Fields f(o);
  if (f.has("name")) p.name = f.text("name");
  if (f.has("level")) p.level = f.num("level");
  if (f.has("status_text")) p.status_text = f.text("status_text");
  if (f.has("emotion")) {
    const Fields e = f.fields("emotion");
    p.emotion = {e.text("key"), e.text("name")};
  }
  if (f.has("state")) {
    const Fields s = f.fields("state");
    p.state = {s.num("satiety"), s.num("mood"), s.num("cleanliness"), s.num("energy")};
  }
  if (f.has("sleeping")) p.sleeping = f.flag("sleeping");
  if (f.has("needs")) p.needs = f.texts("needs");
  if (f.has("expression")) {
    const Fields e = f.fields("expression");
    p.expression = {e.flag("member"), e.flag("ready"), e.texts("actions")};
  }
  if (f.has("sprite")) p.sprite = f.object("sprite");
  if (f.has("equipped")) p.equipped = f.object("equipped");
  if (f.has("appearance_version")) p.appearance_version = f.text("appearance_version");
}

PetRecord petRecordFrom(const QJsonValue& v) {
  PetRecord p;
  // A full pet is a partial one applied to a default record; members the object lacks keep
  // PetRecord's defaults.
  applyPetFields(p, Fields(v).raw());
  return p;
}

PetReply petReplyFrom(const QJsonValue& v) {
  const Fields f(v);
  PetReply r;
  r.appearance_version = f.text("appearance_version");
  r.choreo = f.optObject("choreo");
  // A null or non-object `pet` leaves the optional empty, which callers read as "no adopted pet".
  if (f.optObject("pet")) r.pet = petRecordFrom(f.value("pet"));
  return r;
}

VisitorPet visitorPetFrom(const QJsonValue& v) {
  const Fields f(v);
  return {f.id("pet_id"), f.text("name"), f.object("sprite"), f.object("equipped")};
}

VisitRecord visitRecordFrom(const QJsonValue& v) {
  const Fields f(v);
  VisitRecord r;
  r.kind = f.text("kind");
  r.at = f.num("at");
  r.target_pet_name = f.text("target_pet_name");
  r.visitor = visitorFrom(f.fields("visitor"));
  if (f.optObject("pet")) r.pet = visitorPetFrom(f.value("pet"));
  r.stay_until = f.optNum("stay_until");
  // The id is read only when `trip_id` is a number; otherwise the optional stays empty.
  if (f.optNum("trip_id")) r.trip_id = f.id("trip_id");
  r.phrases = f.texts("phrases");
  return r;
}

TripState tripStateFrom(const QJsonValue& v) {
  const Fields f(v);
  TripState t;
  t.state = f.text("state");
  t.ends_at = f.num("ends_at");
  t.host_pet_name = f.text("host_pet_name");
  t.mode = f.text("mode");
  t.recalled = f.flag("recalled");
  t.minutes = f.num("minutes", 1);
  t.flowers = f.num("flowers");
  t.pats = f.num("pats");
  t.message = f.text("message");
  t.host_name = f.text("host_name");
  return t;
}

TripGuest tripGuestFrom(const QJsonValue& v) {
  const Fields f(v);
  TripGuest g;
  g.trip_id = f.id("trip_id");
  g.ends_at = f.num("ends_at");
  g.phrases = f.texts("phrases");
  g.visitor = visitorFrom(f.fields("visitor"));
  // Cleared even when the service sends one: guests never carry an avatar.
  g.visitor.avatar.clear();
  g.pet = visitorPetFrom(f.value("pet"));
  return g;
}

SyncResult syncResultFrom(const QJsonValue& v) {
  const Fields f(v);
  SyncResult s;
  s.changed = f.flag("changed");
  // The token may rotate on any answer, changed or not.
  s.rotate_token = f.optText("rotate_token");
  // An unchanged answer stops here, so v, the cursors, notices and every list keep their defaults;
  // callers must not apply them.
  if (!s.changed) return s;
  s.v = f.text("v");
  s.cursor = f.optNum("cursor");
  s.acursor = f.optNum("acursor");
  s.vcursor = f.optNum("vcursor");
  s.notices =
      f.objects<Notice>("notices", [](const QJsonValue& e) { return noticeFrom(e.toObject()); });
  s.closed = f.texts("closed");
  s.pet = f.optObject("pet");
  s.visitors = f.objects<VisitRecord>("visitors", visitRecordFrom);
  // Null says "no trip"; anything else but an object says nothing.
  if (f.value("trip").isNull() || f.optObject("trip")) {
    // Absent `trip` leaves hasTrip false; null gives hasTrip true with no trip (the pet came
    // back); an object gives both.
    s.hasTrip = true;
    if (f.optObject("trip")) s.trip = tripStateFrom(f.value("trip"));
  }
  s.guests = f.objects<TripGuest>("guests", tripGuestFrom);
  return s;
}

TripFriends tripFriendsFrom(const QJsonValue& v) {
  const Fields f(v);
  TripFriends t;
  t.remaining = f.num("remaining");
  t.minutes = f.num("minutes");
  if (f.optObject("active")) t.active = f.fields("active").text("host_pet_name");
  // Friends that are not objects are skipped; each kept one reads four members positionally, in
  // TripFriend's order.
  t.friends = f.objects<TripFriend>("friends", [](const QJsonValue& e) {
    const Fields g(e);
    return TripFriend{g.id("pet_id"), g.text("name"), g.text("owner_name"), g.text("status")};
  });
  return t;
}

TripStarted tripStartedFrom(const QJsonValue& v) {
  const Fields f(v);
  return {f.text("host_pet_name"), f.num("ends_at"), f.text("mode")};
}

ActResult actResultFrom(const QJsonValue& v) {
  const Fields f(v);
  return {f.text("effect"), f.optText("note")};
}

VisitorActResult visitorActResultFrom(const QJsonValue& v) {
  const Fields f(v);
  return {f.flag("already"), f.num("gain")};
}

ChatRecent chatRecentFrom(const QJsonValue& v) {
  const Fields f(v);
  ChatRecent c;
  c.title = f.text("title");
  c.full = f.flag("full");
  c.can_reply = f.flag("can_reply");
  c.messages = f.objects<ChatMessage>("messages", [](const QJsonValue& e) {
    const Fields m(e);
    return ChatMessage{m.flag("mine"), m.text("sender"), m.text("text")};
  });
  return c;
}

ChatReplyResult chatReplyResultFrom(const QJsonValue& v) {
  const Fields f(v);
  return {f.text("status"), f.text("text")};
}

ProactiveResult proactiveResultFrom(const QJsonValue& v) { return {Fields(v).flag("allowed")}; }

TripMessageResult tripMessageResultFrom(const QJsonValue& v) { return {Fields(v).text("message")}; }

RevokedPayload revokedPayloadFrom(const QJsonValue& v) {
  const Fields f(v);
  return {f.text("reason"), f.text("reason_text")};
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

// Writes back the members visitRecordFrom reads, so decoding this object gives an equal record;
// the optional members and empty phrases are left out rather than written as null.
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
