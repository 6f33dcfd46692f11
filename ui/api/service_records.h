#pragma once
// Records of the desktop pet service as the interface layer reads them. Decoding never fails:
// an absent, null or mistyped field takes the default written next to it, a list that is not
// a list is empty, and list entries that are not objects are skipped. Sprite looks, outfits
// and choreography stay raw JSON here; the sprite and choreography modules read them.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "ui/api/notice_records.h"

namespace kv {

// The one failure of every service call.
struct ApiError {
  QString message;   // Chinese text, shown by callers unchanged
  int code = 0;      // 0 proxy failed; HTTP status; -1 revoked; else the envelope's code
  QJsonObject data;  // the envelope's data, empty when there is none
};

// Payload of `desktop-session-revoked`.
struct RevokedPayload {
  QString reason;
  QString reason_text;
};

struct BindTicket {
  QString poll_token;
  QString qr_content;
  double expires_in = 0;
  double poll_interval = 0;
};

struct BindPollResult {
  QString status;                   // "scanned", "confirmed", ...; anything else is waiting
  std::optional<QString> nickname;  // user.nickname, when the service sends a user
  std::optional<QString> token;     // with "confirmed"
  std::optional<QString> message;   // with "failed"
};

struct ReleaseNote {
  QString version;
  QString notes;
};

struct DevicePrefs {
  QString level;  // "alert", "summary", "full"; empty when absent
  std::vector<std::pair<QString, bool>> categories;  // by category name
  QuietHours quiet;
  bool lock_hide = false;
  bool mute_phone = true;      // absent counts as true
  bool receive_visits = true;  // absent counts as true
  std::optional<bool> category(const QString& name) const;
};

struct DeviceInfo {
  QString name;
  double bound_at = 0;
  DevicePrefs prefs;
};

struct SessionInfo {
  QString nickname;  // user.nickname
  DeviceInfo device;
  QStringList categories;         // member names of `categories`, sorted
  double poll_seconds = 10;       // absent, not a number or not above 0: 10
  double idle_poll_seconds = 60;  // likewise: 60
  QString min_version;
  std::optional<ReleaseNote> release;
};

struct PetEmotion {
  QString key, name;
};
struct PetVitals {
  double satiety = 0, mood = 0, cleanliness = 0, energy = 0;
};
struct PetExpression {
  bool member = false, ready = false;
  QStringList actions;
};

struct PetRecord {
  QString name;
  double level = 0;
  QString status_text;
  PetEmotion emotion;
  PetVitals state;
  bool sleeping = false;
  QStringList needs;
  PetExpression expression;
  QJsonObject sprite;    // SpriteLook
  QJsonObject equipped;  // slot name -> OutfitItem
  QString appearance_version;
  bool hasManifest() const { return sprite.value("manifest").isObject(); }
};

struct PetReply {
  QString appearance_version;
  std::optional<QJsonObject> choreo;  // null or not an object: none
  std::optional<PetRecord> pet;       // null: no adopted pet
};

struct VisitorPet {
  qint64 pet_id = 0;
  QString name;
  QJsonObject sprite;
  QJsonObject equipped;
};

struct Visitor {
  qint64 user_id = 0;
  QString nickname;
  QString avatar;
};

struct VisitRecord {
  QString kind;  // "trip", "home", or a look at the pet named in target_pet_name
  double at = 0;
  QString target_pet_name;
  Visitor visitor;
  std::optional<VisitorPet> pet;
  std::optional<double> stay_until;
  std::optional<qint64> trip_id;
  QStringList phrases;
};

struct TripState {
  QString state;  // "away" or "back"
  double ends_at = 0;
  QString host_pet_name;
  QString mode;
  bool recalled = false;
  double minutes = 1;  // absent: 1
  double flowers = 0;
  double pats = 0;
  QString message;
  QString host_name;
};

struct TripGuest {
  qint64 trip_id = 0;
  double ends_at = 0;
  QStringList phrases;
  Visitor visitor;  // avatar stays empty
  VisitorPet pet;
};

struct SyncResult {
  bool changed = false;  // false: nothing else was read
  QString v;
  std::optional<double> cursor, acursor, vcursor;  // absent keeps the previous value
  std::optional<QString> rotate_token;
  std::vector<Notice> notices;
  QStringList closed;
  std::optional<QJsonObject> pet;  // changed pet fields; apply with applyPetFields
  std::vector<VisitRecord> visitors;
  bool hasTrip = false;           // the member was present (null included)
  std::optional<TripState> trip;  // present and null: the pet is not on a trip
  std::vector<TripGuest> guests;
};

struct TripFriend {
  qint64 pet_id = 0;
  QString name, owner_name, status;
};

struct TripFriends {
  double remaining = 0;
  double minutes = 0;
  std::optional<QString> active;  // host_pet_name of the running trip
  std::vector<TripFriend> friends;
};

struct TripStarted {
  QString host_pet_name;
  double ends_at = 0;
  QString mode;
};

struct ActResult {
  QString effect;
  std::optional<QString> note;
};

struct VisitorActResult {
  bool already = false;
  double gain = 0;
};

struct ChatMessage {
  bool mine = false;
  QString sender, text;
};

struct ChatRecent {
  QString title;
  bool full = false;
  bool can_reply = false;
  std::vector<ChatMessage> messages;
};

struct ChatReplyResult {
  QString status;  // "sent", "review" (counts as sent), anything else: not sent
  QString text;
  bool sent() const { return status == "sent" || status == "review"; }
};

struct ProactiveResult {
  bool allowed = false;
};

struct TripMessageResult {
  QString message;
};

// Decoders take the envelope's `data` as it came; anything but an object gives the defaults.
BindTicket bindTicketFrom(const QJsonValue& v);
BindPollResult bindPollResultFrom(const QJsonValue& v);
SessionInfo sessionInfoFrom(const QJsonValue& v);
DeviceInfo deviceInfoFrom(const QJsonValue& v);
DevicePrefs devicePrefsFrom(const QJsonValue& v);
PetReply petReplyFrom(const QJsonValue& v);
PetRecord petRecordFrom(const QJsonValue& v);
// Copies the members present in `fields` over `pet` (a sync answer's partial pet).
void applyPetFields(PetRecord& pet, const QJsonObject& fields);
VisitorPet visitorPetFrom(const QJsonValue& v);
VisitRecord visitRecordFrom(const QJsonValue& v);
TripState tripStateFrom(const QJsonValue& v);
TripGuest tripGuestFrom(const QJsonValue& v);
SyncResult syncResultFrom(const QJsonValue& v);
TripFriends tripFriendsFrom(const QJsonValue& v);
TripStarted tripStartedFrom(const QJsonValue& v);
ActResult actResultFrom(const QJsonValue& v);
VisitorActResult visitorActResultFrom(const QJsonValue& v);
ChatRecent chatRecentFrom(const QJsonValue& v);
ChatReplyResult chatReplyResultFrom(const QJsonValue& v);
ProactiveResult proactiveResultFrom(const QJsonValue& v);
TripMessageResult tripMessageResultFrom(const QJsonValue& v);
RevokedPayload revokedPayloadFrom(const QJsonValue& v);

QJsonObject toJson(const RevokedPayload& p);
QJsonObject toJson(const VisitRecord& r);  // for `visitor-arrive`
QJsonObject toJson(const VisitorPet& p);

}  // namespace kv
