#pragma once
// The interface layer's only client of the desktop pet service. Every request goes through
// the native request proxy (`api_call`); the client never sees the device token except to
// judge, store or clear it through the token commands. Each window owns one client; requests
// may overlap, and the only state kept is `keychainDenied` and the application version.

#include <functional>
#include <memory>
#include <optional>

#include "common/loop.h"
#include "common/random.h"
#include "ui/api/protocol.h"
#include "ui/api/service_records.h"
#include "ui/native/gateway.h"

namespace kv {

// A service call's data decoded, or its one failure.
template <class T>
using ApiResult = Outcome<T, ApiError>;

template <class T>
using ApiDone = std::function<void(const ApiResult<T>&)>;
// Operations whose result the callers do not read complete with the envelope's data as it came.
using ApiDoneAny = ApiDone<QJsonValue>;

class ApiClient {
 public:
  ApiClient(Native& native, Loop& loop, Rand rand);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  // Token rules. hasToken reads the credential store afresh every time: binding happens in
  // another window.
  void hasToken(std::function<void(bool)> done);
  bool keychainDenied() const { return keychainDenied_; }
  void saveToken(const QString& token, DoneVoid done = {});
  void forgetToken(std::function<void()> done = {});

  // One request: body nullopt sends none (every GET).
  void request(const QString& method, const QString& path, const std::optional<QJsonObject>& body,
               ApiDoneAny done);

  void bindCreate(ApiDone<BindTicket> done);
  void bindPoll(const QString& pollToken, ApiDone<BindPollResult> done);
  void session(ApiDone<SessionInfo> done);
  void pet(ApiDone<PetReply> done);
  // After every successful sync a 64-character rotate_token is stored before `done` runs.
  void sync(const api::SyncArgs& args, ApiDone<SyncResult> done);
  void ack(const QStringList& ids, const QString& action, ApiDoneAny done);
  void openOnPhone(const QString& id, ApiDoneAny done);
  void act(const QString& action, ApiDone<ActResult> done, int touchCount = 1);
  void visitorAct(qint64 visitorPetId, const QString& kind, ApiDone<VisitorActResult> done);
  void chatRecent(const QString& id, ApiDone<ChatRecent> done);
  void chatReply(const QString& id, const QString& text, ApiDone<ChatReplyResult> done);
  void proactive(const QString& kind, ApiDone<ProactiveResult> done);
  void tripFriends(ApiDone<TripFriends> done);
  void tripStart(qint64 hostPetId, ApiDone<TripStarted> done);
  void tripMessage(qint64 tripId, int phrase, ApiDone<TripMessageResult> done);
  void tripRecall(ApiDoneAny done);
  // `patch` holds exactly one of level, categories, quiet, lock_hide, mute_phone,
  // receive_visits.
  void settings(const QJsonObject& patch, ApiDone<DeviceInfo> done);
  // Clears the token whether or not the service was reached; a failure still reaches `done`.
  void logout(ApiDoneAny done);

  // The running version as sent with sync; empty until system_info answered once.
  QString appVersion() const { return appVersion_; }

 private:
  template <class T>
  void typed(const QString& method, const QString& path, const std::optional<QJsonObject>& body,
             ApiDone<T> done, T (*decode)(const QJsonValue&));
  void withAppVersion(std::function<void(const QString&)> then);

  Native& native_;
  Loop& loop_;
  Rand rand_;
  bool keychainDenied_ = false;
  QString appVersion_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv
