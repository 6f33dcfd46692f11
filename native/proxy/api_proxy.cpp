#include "native/proxy/api_proxy.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "buildconfig.h"
#include "native/proxy/request_checks.h"
#include "native/proxy/request_url.h"

namespace kv {

namespace {

std::string_view view(const QByteArray& b) { return {b.constData(), size_t(b.size())}; }

// Cookies set by the service are never kept, not even across a redirect of the same call.
class NoCookies final : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Errors after which the reply, status line or not, did not arrive whole: the connection
// failed or broke off, the time ran out, the body could not be read. Every other error is
// Qt's name for the status that came back (403, 407, 418, a redirect not followed, ...).
bool brokeOff(QNetworkReply::NetworkError e) {
  using E = QNetworkReply;
  switch (e) {
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError:
    case E::ProxyAuthenticationRequiredError:
      return false;
    case E::ProtocolFailure:
      return true;
    default:
      return (e > 0 && e < 200);
  }
}

struct Call {
  std::function<void(const ProxyResult&)> done;
  QNetworkAccessManager* nam = nullptr;
  QNetworkReply* reply = nullptr;
  TimerId timer = 0;
  bool timedOut = false;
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

// What a finished reply comes to. A 1xx that Qt hands over as the reply stands for a final
// answer that was never read (Qt reads past 100 Continue, not past 102 or 103).
ProxyResult answerOf(QNetworkReply* r, bool timedOut) {
  const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (timedOut || !status.isValid() || status.toInt() < 200 || brokeOff(r->error())) {
    return failure(texts::kNetwork);
  }
  // Invalid byte sequences become U+FFFD.
  return {true, {status.toInt(), QString::fromUtf8(r->readAll())}, {}};
}

void send(const std::shared_ptr<Call>& call, Loop& loop, const QUrl& url, const ProxyConfig& config,
          const QByteArray& method, const QByteArray& installation,
          const std::optional<QByteArray>& body, const TokenRead& token) {
  const QByteArray tokenBytes =
      token.kind == TokenRead::Found ? token.token.toUtf8() : QByteArray();
  // A stored value with line breaks would otherwise smuggle headers into the request.
  if (!proxy::headerValueAccepted(view(tokenBytes))) {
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
  if (method == "GET" && !body) {
    call->reply = call->nam->get(req);
  } else if (method == "POST") {
    call->reply = call->nam->post(req, body.value_or(QByteArray()));
  } else {
    call->reply = call->nam->sendCustomRequest(req, method, *body);
  }
  QObject::connect(call->reply, &QNetworkReply::finished, call->nam,
                   [call, &loop] { call->finish(loop, answerOf(call->reply, call->timedOut)); });
}

}  // namespace

ApiProxy::ApiProxy(ProxyConfig config, std::shared_ptr<CredentialStore> store,
                   std::function<IdResult()> installationId, Loop& loop)
    : config_(std::move(config)),
      store_(std::move(store)),
      installationId_(std::move(installationId)),
      loop_(loop) {}

ProxyConfig ApiProxy::productConfig() { return configFor(QByteArray(build::kServiceOrigin)); }

ProxyConfig ApiProxy::configFor(const QByteArray& origin) {
  return {origin, QByteArray("KivomiDesktopPet/") + build::kAppVersion, 20000};
}

void ApiProxy::call(const QString& method, const QString& path, const std::optional<QString>& body,
                    std::function<void(const ProxyResult&)> done) {
  const QByteArray pathBytes = path.toUtf8();
  // The address is checked as Qt will write it, so the path that was checked is the path sent.
  const QUrl url =
      proxy::pathAccepted(view(pathBytes)) ? proxy::requestUrl(config_.origin, pathBytes) : QUrl();
  if (!url.isValid()) return done(failure(texts::kBadPath));

  const IdResult id = installationId_();
  if (!id.ok) return done(failure(id.error));

  auto call = std::make_shared<Call>();
  call->done = std::move(done);
  // The whole call, token read included, has one time limit: a credential store waiting on an
  // unlock prompt nobody answers must not hold the caller. The call then fails rather than go
  // out without the token, which the service would take for a signed-out device.
  call->timer = loop_.after(config_.timeoutMs, [call, &loop = loop_] {
    call->timedOut = true;
    // Aborting finishes the reply, answered by its finished handler.
    if (call->reply)
      call->reply->abort();
    else
      call->finish(loop, failure(texts::kNetwork));
  });

  // A token that cannot be read (none stored, store refused) only means the request goes
  // out without one.
  store_->read([call, config = config_, &loop = loop_, method, url, body,
                installation = id.value.toLatin1()](const TokenRead& token) {
    if (call->finished) return;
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
    send(call, loop, url, config, methodBytes, installation, bodyBytes, token);
  });
}

}  // namespace kv
