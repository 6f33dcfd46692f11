#include "native/proxy/api_proxy.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "buildconfig.h"
#include "native/proxy/request_checks.h"

namespace kv {

namespace {

std::string_view view(const QByteArray& b) { return {b.constData(), size_t(b.size())}; }

// Cookies set by the service are never kept, not even across a redirect of the same call.
class NoCookies final : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Errors that come with a complete HTTP answer (4xx and 5xx); everything else means the
// request or its body did not get through.
bool isHttpAnswer(QNetworkReply::NetworkError e) {
  const int code = int(e);
  return code == 0 || (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

struct Call {
  std::function<void(const ProxyResult&)> done;
  QNetworkAccessManager* nam = nullptr;
  QNetworkReply* reply = nullptr;
  TimerId timer = 0;
  bool finished = false;

  void finish(Loop& loop, const ProxyResult& r) {
    if (finished) return;
    finished = true;
    loop.cancel(timer);
    // The manager and its connections go with this call; nothing is reused.
    if (nam) nam->deleteLater();
    done(r);
  }
};

ProxyResult failure(const QString& text) { return {false, {}, text}; }

}  // namespace

ApiProxy::ApiProxy(ProxyConfig config, std::shared_ptr<CredentialStore> store,
                   std::function<IdResult()> installationId, Loop& loop)
    : config_(std::move(config)),
      store_(std::move(store)),
      installationId_(std::move(installationId)),
      loop_(loop) {}

ProxyConfig ApiProxy::productConfig() {
  return {QByteArray(build::kServiceOrigin), QByteArray("KivomiDesktopPet/") + build::kAppVersion,
          20000};
}

void ApiProxy::call(const QString& method, const QString& path, const std::optional<QString>& body,
                    std::function<void(const ProxyResult&)> done) {
  const QByteArray pathBytes = path.toUtf8();
  if (!proxy::pathAccepted(view(pathBytes))) return done(failure(texts::kBadPath));

  const IdResult id = installationId_();
  if (!id.ok()) return done(failure(id.error));

  // A token that cannot be read (none stored, store refused) only means the request goes
  // out without one.
  store_->read([config = config_, &loop = loop_, method, pathBytes, body,
                installation = id.id.toLatin1(),
                done = std::move(done)](const TokenRead& token) mutable {
    auto call = std::make_shared<Call>();
    call->done = std::move(done);

    const QByteArray methodBytes = method.toUtf8();
    if (!proxy::methodAccepted(view(methodBytes))) {
      return call->finish(loop, failure(texts::kBadMethod));
    }
    std::optional<QByteArray> bodyBytes;
    if (body) {
      bodyBytes = body->toUtf8();
      if (!proxy::bodyAccepted(view(*bodyBytes))) {
        return call->finish(loop, failure(texts::kBodyTooLarge));
      }
    }
    const QByteArray tokenBytes =
        token.kind == TokenRead::Found ? token.token.toUtf8() : QByteArray();
    // A stored value with line breaks would otherwise smuggle headers into the request.
    const QUrl url = QUrl::fromEncoded(config.origin + pathBytes);
    if (!url.isValid() || !proxy::headerValueAccepted(view(tokenBytes))) {
      return call->finish(loop, failure(texts::kNetwork));
    }

    QNetworkRequest req(url);
    // The device token travels in a header, so a redirect may never take it to another
    // host or down to plain HTTP.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::SameOriginRedirectPolicy);
    req.setHeader(QNetworkRequest::UserAgentHeader, config.userAgent);
    req.setRawHeader("Content-Type", "application/json");
    req.setRawHeader("x-installation-id", installation);
    req.setRawHeader("Cache-Control", "no-store");
    if (token.kind == TokenRead::Found) req.setRawHeader("token", tokenBytes);

    call->nam = new QNetworkAccessManager();
    call->nam->setCookieJar(new NoCookies(call->nam));
    if (methodBytes == "GET" && !bodyBytes) {
      call->reply = call->nam->get(req);
    } else if (methodBytes == "POST") {
      call->reply = call->nam->post(req, bodyBytes.value_or(QByteArray()));
    } else {
      call->reply = call->nam->sendCustomRequest(req, methodBytes, *bodyBytes);
    }

    call->timer = loop.after(config.timeoutMs, [call] {
      // Aborting finishes the reply with OperationCanceledError, answered below.
      if (call->reply) call->reply->abort();
    });
    QObject::connect(call->reply, &QNetworkReply::finished, call->nam, [call, &loop] {
      QNetworkReply* r = call->reply;
      const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      if (!status.isValid() || !isHttpAnswer(r->error())) {
        return call->finish(loop, failure(texts::kNetwork));
      }
      // Invalid byte sequences become U+FFFD.
      call->finish(loop, {true, {status.toInt(), QString::fromUtf8(r->readAll())}, {}});
    });
  });
}

}  // namespace kv
