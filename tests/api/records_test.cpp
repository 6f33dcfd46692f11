// Service records: real-looking answers decode fully; odd ones fall back to the defaults.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "ui/api/protocol.h"
#include "ui/api/service_records.h"

using namespace kv;

namespace {

// Parses the text and keeps only a top-level object; text that is not valid JSON, or whose top
// level is not an object, gives an empty object, which the decoders then treat as an answer with
// every field absent.
QJsonValue json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// One answer filled as the service would send it, then one whose fields all have the wrong type or
// an out-of-range value, to check which default each field falls back to.
TEST(Records, SessionDecodesAndDefaults) {
  const SessionInfo s = sessionInfoFrom(json(R"({
    "user": {"nickname": "小*"},
    "device": {"name": "书房电脑", "bound_at": 1790000000,
               "prefs": {"level": "full", "categories": {"chat": true, "risk": false},
                         "quiet": {"enabled": true, "start": "23:00", "end": "08:00"},
                         "lock_hide": true, "mute_phone": false}},
    "categories": {"chat": {}, "order": {}, "risk": {}},
    "poll_seconds": 15, "min_version": "1.0.0",
    "release": {"version": "1.1.0", "notes": "更快;更稳"}})"));
  EXPECT_EQ(s.nickname, "小*");
  EXPECT_EQ(s.device.name, "书房电脑");
  EXPECT_EQ(s.device.prefs.level, "full");
  // `category` returns an optional, so a category the prefs name as false can be told apart from
  // one they do not name at all (the `social` case just below).
  EXPECT_EQ(s.device.prefs.category("chat"), std::optional<bool>(true));
  EXPECT_EQ(s.device.prefs.category("risk"), std::optional<bool>(false));
  EXPECT_EQ(s.device.prefs.category("social"), std::nullopt);
  EXPECT_TRUE(s.device.prefs.quiet.enabled);
  EXPECT_EQ(s.device.prefs.quiet.start, "23:00");
  EXPECT_TRUE(s.device.prefs.lock_hide);
  EXPECT_FALSE(s.device.prefs.mute_phone);
  EXPECT_TRUE(s.device.prefs.receive_visits);  // absent counts as true
  // The category names are taken from the keys of the `categories` object; their values are not
  // looked at here.
  EXPECT_EQ(s.categories, QStringList({"chat", "order", "risk"}));
  EXPECT_EQ(s.poll_seconds, 15);
  // `idle_poll_seconds` is absent from this answer, so the default of 60 applies even though
  // `poll_seconds` was read.
  EXPECT_EQ(s.idle_poll_seconds, 60);
  ASSERT_TRUE(s.release);
  EXPECT_EQ(s.release->notes, "更快;更稳");

  // Intervals that would make the sync loop spin count as absent.
  const SessionInfo odd = sessionInfoFrom(json(R"({"poll_seconds": 0, "idle_poll_seconds": "5",
      "user": "x", "device": [], "categories": ["chat"], "release": null})"));
  // A zero interval is replaced by the default of 10 rather than kept.
  EXPECT_EQ(odd.poll_seconds, 10);
  // The string "5" is not a number, so the field counts as absent and gives 60, not 5.
  EXPECT_EQ(odd.idle_poll_seconds, 60);
  // `categories` sent as an array instead of an object gives an empty list.
  EXPECT_TRUE(odd.categories.isEmpty());
  // With `device` sent as an array, the prefs keep their defaults, and `mute_phone` defaults to
  // true; the first answer shows false only because it was sent.
  EXPECT_TRUE(odd.device.prefs.mute_phone);
  EXPECT_FALSE(odd.release);
}

// Each of the four values is a string, null, a number or an array, never an object, and every
// decoder must still return its defaults instead of failing.
TEST(Records, WrongShapesGiveDefaults) {
  for (const QJsonValue& v :
       {QJsonValue("a string"), QJsonValue(), QJsonValue(3), QJsonValue(QJsonArray{1})}) {
    EXPECT_EQ(sessionInfoFrom(v).poll_seconds, 10);
    EXPECT_FALSE(petReplyFrom(v).pet);
    EXPECT_FALSE(syncResultFrom(v).changed);
    EXPECT_EQ(tripStateFrom(v).minutes, 1);
    EXPECT_TRUE(chatRecentFrom(v).messages.empty());
    EXPECT_EQ(bindTicketFrom(v).poll_token, "");
  }
}

TEST(Records, SyncWithEverything) {
  const SyncResult s = syncResultFrom(json(R"({
    "changed": true, "v": "f9", "cursor": 31, "vcursor": 4, "rotate_token": "abc",
    "notices": [{"id": "c1", "ids": ["n1", "n2"], "count": 2, "text": "两条新消息", "category": "chat"},
                "junk", {"id": "r1", "ids": ["n3"], "priority": "high", "category": "risk"}],
    "closed": ["n0", 5, "n9"],
    "pet": {"sleeping": true, "appearance_version": "a2"},
    "visitors": [{"kind": "home", "at": 1790000000, "visitor": {"user_id": 77, "nickname": "阿花"}, "pet": null},
                 {"kind": "trip", "visitor": {"user_id": 8}, "pet": {"pet_id": 9, "name": "豆豆"},
                  "trip_id": 12, "stay_until": 1790000600, "phrases": ["你好", 3]}],
    "trip": null,
    "guests": [{"trip_id": 12, "ends_at": 1790000600, "visitor": {"user_id": 8, "nickname": "小林", "avatar": "x"},
                "pet": {"pet_id": 9, "name": "豆豆"}}]})"));
  EXPECT_TRUE(s.changed);
  EXPECT_EQ(s.v, "f9");
  EXPECT_EQ(s.cursor, std::optional<double>(31));
  EXPECT_FALSE(s.acursor);
  EXPECT_EQ(s.vcursor, std::optional<double>(4));
  EXPECT_EQ(s.rotate_token, std::optional<QString>("abc"));
  // The string "junk" is not an object, so it is dropped: three array items give two notices.
  ASSERT_EQ(s.notices.size(), 2u);
  // Index 1 is the `r1` notice because the dropped item leaves no gap.
  EXPECT_EQ(s.notices[1].priority, "high");
  // The number 5 is not a string and is left out, so the other ids keep their order.
  EXPECT_EQ(s.closed, QStringList({"n0", "n9"}));
  ASSERT_TRUE(s.pet);
  ASSERT_EQ(s.visitors.size(), 2u);
  // A visitor whose `pet` is null decodes with an empty optional, not a pet with default fields.
  EXPECT_FALSE(s.visitors[0].pet);
  EXPECT_EQ(s.visitors[0].visitor.nickname, "阿花");
  EXPECT_EQ(s.visitors[1].pet->name, "豆豆");
  EXPECT_EQ(s.visitors[1].trip_id, std::optional<qint64>(12));
  // The number 3 is skipped in the same way the junk notice was, so only the string phrase is
  // kept.
  EXPECT_EQ(s.visitors[1].phrases, QStringList({"你好"}));
  EXPECT_TRUE(s.hasTrip);
  EXPECT_FALSE(s.trip);
  ASSERT_EQ(s.guests.size(), 1u);
  // The avatar "x" is not kept; the decoded avatar is empty.
  EXPECT_EQ(s.guests[0].visitor.avatar, "");
  EXPECT_EQ(s.guests[0].pet.pet_id, 9);

  // `notices` as an object and `visitors` as a string both come out as empty lists, and with no
  // `trip` key at all, `hasTrip` stays false.
  const SyncResult noTrip =
      syncResultFrom(json(R"({"changed": true, "notices": {"id": "x"}, "visitors": "x"})"));
  EXPECT_FALSE(noTrip.hasTrip);
  EXPECT_TRUE(noTrip.notices.empty());
  EXPECT_TRUE(noTrip.visitors.empty());
  // A trip of the wrong shape says nothing about the trip: it must not end one that runs.
  for (const char* trip : {R"("away")", "[]", "3", "true"}) {
    SCOPED_TRACE(trip);
    // The answer is built by splicing each bad value in as the trip, giving for example
    // `{"changed": true, "trip": []}`.
    const QByteArray text = QByteArray(R"({"changed": true, "trip": )") + trip + "}";
    EXPECT_FALSE(syncResultFrom(json(text.constData())).hasTrip);
  }

  // Unchanged answers are read no further, except for the token.
  const SyncResult same =
      syncResultFrom(json(R"({"changed": false, "v": "x", "cursor": 9, "rotate_token": "t"})"));
  // With `changed` false, `v` and `cursor` keep their defaults even though the answer sends them.
  EXPECT_EQ(same.v, "");
  EXPECT_FALSE(same.cursor);
  EXPECT_EQ(same.rotate_token, std::optional<QString>("t"));
}

TEST(Records, PetAndPartialPet) {
  const PetReply r = petReplyFrom(json(R"({"appearance_version": "a1", "choreo": null,
    "pet": {"name": "团子", "level": 12, "status_text": "吃饱了", "emotion": {"key": "happy", "name": "开心"},
            "state": {"satiety": 80, "mood": 90, "cleanliness": 70, "energy": 60}, "sleeping": false,
            "needs": ["困了"], "expression": {"member": true, "ready": false, "actions": ["wave"]},
            "sprite": {"url": "https://objects.storage.example/a.png", "manifest": {"actions": {}}},
            "equipped": {"head": {"image_url": "https://objects.storage.example/h.png"}}}})"));
  EXPECT_EQ(r.appearance_version, "a1");
  EXPECT_FALSE(r.choreo);
  ASSERT_TRUE(r.pet);
  // A copy, so that the partial update below can change it.
  PetRecord p = *r.pet;
  EXPECT_EQ(p.name, "团子");
  EXPECT_EQ(p.state.mood, 90);
  EXPECT_TRUE(p.expression.member);
  // The manifest counts as present when it is an object, even one whose `actions` is empty.
  EXPECT_TRUE(p.hasManifest());
  EXPECT_TRUE(p.equipped.contains("head"));

  // Only the keys present in the update are applied: `name` is absent and keeps its value, while
  // `state` is present and is replaced as a whole.
  applyPetFields(
      p,
      json(R"({"sleeping": true, "state": {"mood": 20}, "appearance_version": "a2"})").toObject());
  EXPECT_EQ(p.name, "团子");  // untouched
  EXPECT_TRUE(p.sleeping);
  EXPECT_EQ(p.state.mood, 20);
  EXPECT_EQ(p.state.satiety, 0);  // a sub-record is replaced whole
  EXPECT_EQ(p.appearance_version, "a2");
  // `sprite` is not in the update, so the manifest decoded earlier survives.
  EXPECT_TRUE(p.hasManifest());

  // A null manifest does not count as a manifest.
  EXPECT_FALSE(petRecordFrom(json(R"({"sprite": {"manifest": null}})")).hasManifest());
}

TEST(Records, SmallResults) {
  const BindPollResult scanned =
      bindPollResultFrom(json(R"({"status": "scanned", "user": {"nickname": "王**"}})"));
  // A scanned bind reports the nickname before any token exists.
  EXPECT_EQ(scanned.nickname, std::optional<QString>("王**"));
  EXPECT_FALSE(scanned.token);
  const BindPollResult bare =
      bindPollResultFrom(json(R"({"status": "confirmed", "token": 5, "user": null})"));
  // A token sent as a number is not taken as a token, and a null `user` gives no nickname.
  EXPECT_FALSE(bare.token);
  EXPECT_FALSE(bare.nickname);

  const TripState back =
      tripStateFrom(json(R"({"state": "back", "flowers": 2, "host_name": "小林"})"));
  // `minutes` is not in this answer, so it falls back to 1; `flowers` is read as sent.
  EXPECT_EQ(back.minutes, 1);
  EXPECT_EQ(back.flowers, 2);

  const TripFriends f =
      tripFriendsFrom(json(R"({"remaining": 4, "minutes": 10, "active": {"host_pet_name": "豆豆"},
      "friends": [{"pet_id": 9, "name": "豆豆", "owner_name": "小林", "status": "desktop"}]})"));
  EXPECT_EQ(f.active, std::optional<QString>("豆豆"));
  ASSERT_EQ(f.friends.size(), 1u);
  EXPECT_EQ(f.friends[0].status, "desktop");
  EXPECT_FALSE(tripFriendsFrom(json(R"({"active": null})")).active);

  // A reply that is still under review counts as sent; a blocked one does not.
  EXPECT_TRUE(chatReplyResultFrom(json(R"({"status": "review", "text": "审核中"})")).sent());
  EXPECT_FALSE(chatReplyResultFrom(json(R"({"status": "blocked"})")).sent());
  // An answer with no `note` leaves the note empty rather than an empty string.
  EXPECT_EQ(actResultFrom(json(R"({"effect": "fed"})")).note, std::nullopt);

  // Ids beyond exact doubles or with fractions are not ids.
  EXPECT_EQ(visitorPetFrom(json(R"({"pet_id": 1e300})")).pet_id, 0);
}

TEST(Records, VisitRecordRoundTrip) {
  VisitRecord r = visitRecordFrom(json(R"({"kind": "trip", "at": 5, "target_pet_name": "团子",
      "visitor": {"user_id": 8, "nickname": "小林", "avatar": ""},
      "pet": {"pet_id": 9, "name": "豆豆", "sprite": {"url": "u"}, "equipped": {}},
      "stay_until": 600, "trip_id": 12, "phrases": ["好呀"]})"));
  // `toJson` writes out what `visitRecordFrom` reads back, so decoding it again gives the same
  // kind, visitor, sprite, stay, trip id and phrases.
  const VisitRecord again = visitRecordFrom(toJson(r));
  EXPECT_EQ(again.kind, "trip");
  EXPECT_EQ(again.visitor.user_id, 8);
  EXPECT_EQ(again.pet->sprite.value("url").toString(), "u");
  EXPECT_EQ(again.stay_until, std::optional<double>(600));
  EXPECT_EQ(again.trip_id, std::optional<qint64>(12));
  EXPECT_EQ(again.phrases, QStringList({"好呀"}));
}

}  // namespace

namespace {

TEST(Records, GiganticSyncAnswerDecodesWhole) {
  QJsonArray notices;
  // 20000 notices, each with its own id, one item id and a 60-character text, so that the whole
  // reply grows past the size checked below.
  for (int i = 0; i < 20000; ++i)
    notices.append(QJsonObject{{"id", QString("e%1").arg(i)},
                               {"ids", QJsonArray{QString("n%1").arg(i)}},
                               {"text", QString(60, QChar(0x732B))}});
  const QJsonObject data{{"changed", true}, {"v", "big"}, {"notices", notices}};
  // The data sits inside the reply envelope with `code` 1, which `unwrapReply` accepts as success
  // (asserted as `ok`).
  const QByteArray body =
      QJsonDocument(QJsonObject{{"code", 1}, {"data", data}}).toJson(QJsonDocument::Compact);
  // This guards the test itself: unless the body really is past 4 MB, the test proves nothing
  // about large replies.
  ASSERT_GT(body.size(), 4'000'000);
  const api::Unwrapped u = api::unwrapReply(200, QString::fromUtf8(body));
  ASSERT_TRUE(u.ok);
  const SyncResult s = syncResultFrom(u.value);
  ASSERT_EQ(s.notices.size(), 20000u);
  // The last notice checks that nothing was cut off at the end of the array.
  EXPECT_EQ(s.notices.back().ids, QStringList({"n19999"}));
  // Cut anywhere, the same reply is refused as unreadable rather than half-read.
  EXPECT_EQ(api::unwrapReply(200, QString::fromUtf8(body.left(body.size() / 2))).error.message,
            api::kFormatText);
}

}  // namespace
