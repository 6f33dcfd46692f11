#pragma once
// One request to the desktop pet service: checked, sent with the installation identifier
// and (when one can be read) the device token, answered with the status and whole body.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "common/bridge_port.h"
#include "common/loop.h"
#include "common/records.h"
#include "native/services/credential_store.h"
#include "native/services/installation_id.h"

namespace kv {

struct ProxyConfig {
  QByteArray origin;         // scheme and host, no trailing slash
  QByteArray userAgent;      // "KivomiDesktopPet/<version>"
  qint64 timeoutMs = 20000;  // the whole request: connect, send, reply and body
};

// The reply, or one of the failure texts below (or the installation identifier's own).
using ProxyResult = Outcome<ApiReply>;

namespace texts {
inline const QString kBadPath = QStringLiteral("接口地址不对");
inline const QString kBadMethod = QStringLiteral("请求方式不对");
inline const QString kBodyTooLarge = QStringLiteral("请求太大");
inline const QString kNetwork = QStringLiteral("网络不太好，稍后再试");
}  // namespace texts

class ApiProxy {
 public:
  ApiProxy(ProxyConfig config, std::shared_ptr<CredentialStore> store,
           std::function<IdResult()> installationId, Loop& loop);

  // `done` runs exactly once, on this thread; refused input may answer inside the call.
  void call(const QString& method, const QString& path, const std::optional<QString>& body,
            std::function<void(const ProxyResult&)> done);

  static ProxyConfig productConfig();
  // The product's settings with another service origin.
  static ProxyConfig configFor(const QByteArray& origin);

 private:
  ProxyConfig config_;
  std::shared_ptr<CredentialStore> store_;
  std::function<IdResult()> installationId_;
  Loop& loop_;
};

}  // namespace kv
