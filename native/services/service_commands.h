#pragma once
// The service commands with their collaborators injectable, so tests can point them at a
// temporary folder, a fake credential store or a recording opener.

#include <QUrl>
#include <functional>
#include <memory>

#include "native/host/context.h"
#include "native/services/credential_store.h"
#include "native/services/installation_id.h"

namespace kv {

class DebugLog;

struct ServiceDeps {
  std::shared_ptr<CredentialStore> store;
  std::function<IdResult()> installationId;
  std::function<bool(const QUrl&)> openUrl;  // false: the page could not be opened
  // The diagnostic log, owned by the caller (the host, which flushes it when the process
  // ends). Without one, debug_log answers that there is no log folder.
  DebugLog* log = nullptr;
  QByteArray siteOrigin, serviceOrigin;  // without the trailing "/"
};

// The product's collaborators: the system credential store, the roaming data folder, the
// user's browser and the build's origins; the log is the caller's.
ServiceDeps defaultServiceDeps();

void registerServiceCommandsWith(NativeContext& ctx, ServiceDeps deps);

// Fixed failure texts.
namespace texts {
inline const QString kBadToken = QStringLiteral("令牌格式不对");
inline const QString kNotBindAddress = QStringLiteral("只能生成桌面绑定二维码");
inline const QString kQrTooLong = QStringLiteral("内容太长，无法生成二维码");
inline const QString kNotOurLink = QStringLiteral("只能打开 Kivomi 官网链接");
inline const QString kOpenFailed = QStringLiteral("无法打开浏览器");
}  // namespace texts

}  // namespace kv
