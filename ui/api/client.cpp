/*
 * Every call goes through request, which serializes an optional JSON body for native_.apiCall and
 * unwraps the reply or failure into one result. typed puts a decoder on top for calls that return
 * records, and the endpoint methods only build paths and bodies. Each asynchronous callback holds
 * a weak_ptr to alive_, so a reply arriving after the client is destroyed is dropped. A revoked
 * session clears the stored token before kSessionRevoked is broadcast and the call fails. sync
 * first waits for the application version and stores a rotated token before reporting.
 */
#include "ui/api/client.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kv {

namespace {

const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
// Prefix of every endpoint path here except sync's, which syncPath builds.
const QString kPrefix = QStringLiteral("/api/desktopPet/");

template <class T>
ApiResult<T> failed(const ApiError& e) {
  // Only error is set; the other fields keep their default values.
  ApiResult<T> r;
  r.error = e;
  return r;
}

// Native-call failures go through the same unwrapFailure as request failures, so bind errors take
// the same form.
ApiError proxyError(const QString& text) { return api::unwrapFailure(text).error; }

}  // namespace

ApiClient::ApiClient(Native& native, Loop& loop, Rand rand)
    : native_(native), loop_(loop), rand_(std::move(rand)) {}

// alive_ is destroyed right after this body, which expires every weak copy held by pending
// callbacks.
ApiClient::~ApiClient() { *alive_ = false; }

void ApiClient::hasToken(std::function<void(bool)> done) {
  std::weak_ptr<bool> alive = alive_;
  native_.tokenGet([this, alive, done = std::move(done)](const Result<QString>& r) {
    if (alive.expired()) return;
    if (!r.ok) {
      // Any failure answers false; the denied flag is set only when the error text contains
      // kKeychainDenied.
      keychainDenied_ = r.error.contains(kKeychainDenied);
      if (done) done(false);
      return;
    }
    keychainDenied_ = false;
    // True only when a token came back and tokenUsable accepts it.
    if (done) done(r.value && api::tokenUsable(*r.value));
  });
}

void ApiClient::saveToken(const QString& token, DoneVoid done) {
  native_.tokenSet(token, std::move(done));
}

void ApiClient::forgetToken(std::function<void()> done) {
  // done runs whatever the clear reported.
  native_.tokenClear([done = std::move(done)](const CallResult&) {
    if (done) done();
  });
}

void ApiClient::request(const QString& method, const QString& path,
                        const std::optional<QJsonObject>& body, ApiDoneAny done) {
  std::optional<QString> text;
  // The body is sent as compact UTF-8 JSON; without a body, no text reaches the proxy.
  if (body) text = QString::fromUtf8(QJsonDocument(*body).toJson(QJsonDocument::Compact));
  std::weak_ptr<bool> alive = alive_;
  native_.apiCall(method, path, text,
                  [this, alive, done = std::move(done)](const Result<ApiReply>& r) {
                    if (alive.expired()) return;
                    api::Unwrapped u;
                    // A proxy failure unwraps its error text, a success without a value unwraps as
                    // an empty failure, and only a real reply is unwrapped by status and body.
                    if (!r.ok)
                      u = api::unwrapFailure(r.error);
                    else if (!r.value)
                      u = api::unwrapFailure(QString());
                    else
                      u = api::unwrapReply(r.value->status, r.value->body);
                    if (u.revoked) {
                      // Clear first, so that windows reacting to the broadcast read no token.
                      const QJsonObject payload = toJson(u.revokedPayload);
                      // done then sees a failure carrying the unwrapped error, and only after the
                      // clear has completed and the event has been emitted.
                      forgetToken([this, alive, payload, done, error = u.error] {
                        if (alive.expired()) return;
                        native_.emitEvent(event::kSessionRevoked, payload);
                        if (done) done(failed<QJsonValue>(error));
                      });
                      return;
                    }
                    if (done) done(u);
                  });
}

template <class T>
void ApiClient::typed(const QString& method, const QString& path,
                      const std::optional<QJsonObject>& body, ApiDone<T> done,
                      T (*decode)(const QJsonValue&)) {
  // The decoder runs only on success; a failure carries its error with a default value.
  request(method, path, body, [done = std::move(done), decode](const ApiResult<QJsonValue>& r) {
    if (!done) return;
    ApiResult<T> out;
    out.ok = r.ok;
    out.error = r.error;
    if (r.ok) out.value = decode(r.value);
    done(out);
  });
}

void ApiClient::withAppVersion(std::function<void(const QString&)> then) {
  // A cached version answers at once, inside this call; otherwise `then` runs after systemInfo,
  // with an empty string if that failed.
  if (!appVersion_.isEmpty()) {
    then(appVersion_);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  native_.systemInfo([this, alive, then = std::move(then)](const Result<SystemInfo>& r) {
    if (alive.expired()) return;
    // A failure leaves the version empty; it is asked for again before the next sync.
    if (r.ok && r.value) appVersion_ = r.value->app_version;
    then(appVersion_);
  });
}

void ApiClient::bindCreate(ApiDone<BindTicket> done) {
  std::weak_ptr<bool> alive = alive_;
  // The installation id and system info are fetched in turn; a failure of either ends the bind
  // with that call's error.
  native_.installationId([this, alive, done](const Result<QString>& id) {
    if (alive.expired()) return;
    if (!id.ok || !id.value) {
      if (done) done(failed<BindTicket>(proxyError(id.error)));
      return;
    }
    native_.systemInfo(
        [this, alive, done, installationId = *id.value](const Result<SystemInfo>& info) {
          if (alive.expired()) return;
          if (!info.ok || !info.value) {
            if (done) done(failed<BindTicket>(proxyError(info.error)));
            return;
          }
          const SystemInfo& s = *info.value;
          // The version is seeded here only if it is still empty, sparing sync a second
          // systemInfo.
          if (appVersion_.isEmpty()) appVersion_ = s.app_version;
          const QJsonObject device{{"installation_id", installationId},
                                   {"name", api::deviceName(s.host_name)},
                                   {"os", s.os},
                                   {"os_version", s.os_version},
                                   {"app_version", s.app_version}};
          typed<BindTicket>(kPost, kPrefix + "bind/create", QJsonObject{{"device", device}}, done,
                            bindTicketFrom);
        });
  });
}

void ApiClient::bindPoll(const QString& pollToken, ApiDone<BindPollResult> done) {
  // The poll token is percent-encoded into the query string.
  typed<BindPollResult>(kGet, kPrefix + "bind/poll?poll_token=" + api::encodeComponent(pollToken),
                        std::nullopt, std::move(done), bindPollResultFrom);
}

void ApiClient::session(ApiDone<SessionInfo> done) {
  typed<SessionInfo>(kGet, kPrefix + "session", std::nullopt, std::move(done), sessionInfoFrom);
}

void ApiClient::pet(ApiDone<PetReply> done) {
  typed<PetReply>(kGet, kPrefix + "pet", std::nullopt, std::move(done), petReplyFrom);
}

void ApiClient::sync(const api::SyncArgs& args, ApiDone<SyncResult> done) {
  std::weak_ptr<bool> alive = alive_;
  withAppVersion([this, alive, args, done](const QString& av) {
    typed<SyncResult>(kGet, api::syncPath(args, av), std::nullopt,
                      ApiDone<SyncResult>([this, alive, done](const ApiResult<SyncResult>& r) {
                        if (alive.expired()) return;
                        // A token is stored only when the sync succeeded and tokenUsable accepts
                        // the rotated one.
                        const bool rotate =
                            r.ok && r.value.rotate_token && api::tokenUsable(*r.value.rotate_token);
                        if (!rotate) {
                          if (done) done(r);
                          return;
                        }
                        // The next request of any window must already carry the new token. A
                        // refused store does not fail the sync; the answer itself is good.
                        saveToken(*r.value.rotate_token, [done, r](const CallResult&) {
                          // The original result is reported whether or not the store succeeded.
                          if (done) done(r);
                        });
                      }),
                      syncResultFrom);
  });
}

void ApiClient::ack(const QStringList& ids, const QString& action, ApiDoneAny done) {
  request(kPost, kPrefix + "notice/ack",
          QJsonObject{{"ids", QJsonArray::fromStringList(ids)}, {"action", action}},
          std::move(done));
}

void ApiClient::openOnPhone(const QString& id, ApiDoneAny done) {
  request(kPost, kPrefix + "notice/openOnPhone", QJsonObject{{"id", id}}, std::move(done));
}

void ApiClient::act(const QString& action, ApiDone<ActResult> done, int touchCount) {
  // Without a random source, 0 goes into the id, leaving the wall time to tell ids apart.
  const double r = rand_ ? rand_() : 0;
  const QJsonObject body{{"action", action},
                         {"client_action_id", api::clientActionId(loop_.wallMs(), r)},
                         {"touch_count", api::clampTouchCount(touchCount)}};
  typed<ActResult>(kPost, kPrefix + "act", body, std::move(done), actResultFrom);
}

void ApiClient::visitorAct(qint64 visitorPetId, const QString& kind,
                           ApiDone<VisitorActResult> done) {
  typed<VisitorActResult>(kPost, kPrefix + "visitorAct",
                          QJsonObject{{"visitor_pet_id", double(visitorPetId)}, {"kind", kind}},
                          std::move(done), visitorActResultFrom);
}

void ApiClient::chatRecent(const QString& id, ApiDone<ChatRecent> done) {
  typed<ChatRecent>(kGet, kPrefix + "chat/recent?id=" + api::encodeComponent(id), std::nullopt,
                    std::move(done), chatRecentFrom);
}

void ApiClient::chatReply(const QString& id, const QString& text, ApiDone<ChatReplyResult> done) {
  const double r = rand_ ? rand_() : 0;
  const QJsonObject body{
      {"id", id}, {"text", text}, {"client_msg_id", api::clientMsgId(loop_.wallMs(), r)}};
  typed<ChatReplyResult>(kPost, kPrefix + "chat/reply", body, std::move(done), chatReplyResultFrom);
}

void ApiClient::proactive(const QString& kind, ApiDone<ProactiveResult> done) {
  typed<ProactiveResult>(kPost, kPrefix + "proactive", QJsonObject{{"proactive_kind", kind}},
                         std::move(done), proactiveResultFrom);
}

void ApiClient::tripFriends(ApiDone<TripFriends> done) {
  typed<TripFriends>(kGet, kPrefix + "trip/friends", std::nullopt, std::move(done),
                     tripFriendsFrom);
}

void ApiClient::tripStart(qint64 hostPetId, ApiDone<TripStarted> done) {
  typed<TripStarted>(kPost, kPrefix + "trip/start", QJsonObject{{"host_pet_id", double(hostPetId)}},
                     std::move(done), tripStartedFrom);
}

void ApiClient::tripMessage(qint64 tripId, int phrase, ApiDone<TripMessageResult> done) {
  typed<TripMessageResult>(kPost, kPrefix + "trip/message",
                           QJsonObject{{"trip_id", double(tripId)}, {"phrase", phrase}},
                           std::move(done), tripMessageResultFrom);
}

void ApiClient::tripRecall(ApiDoneAny done) {
  // An empty object sends "{}" as the body rather than no body.
  request(kPost, kPrefix + "trip/recall", QJsonObject(), std::move(done));
}

void ApiClient::settings(const QJsonObject& patch, ApiDone<DeviceInfo> done) {
  typed<DeviceInfo>(kPost, kPrefix + "settings", patch, std::move(done), deviceInfoFrom);
}

void ApiClient::logout(ApiDoneAny done) {
  std::weak_ptr<bool> alive = alive_;
  request(kPost, kPrefix + "logout", QJsonObject(),
          [this, alive, done = std::move(done)](const ApiResult<QJsonValue>& r) {
            if (alive.expired()) return;
            // The token is cleared after any reply, success or failure, and then done gets that
            // reply unchanged.
            forgetToken([done, r] {
              if (done) done(r);
            });
          });
}

}  // namespace kv
