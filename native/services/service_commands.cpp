// Credentials, identity, diagnostic log, links and QR.
#include "native/services/service_commands.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonValue>

#include "buildconfig.h"
#include "native/services/debug_log.h"
#include "native/services/qr_svg.h"
#include "native/services/system_info.h"

namespace kv {

namespace {

// Compares the UTF-8 bytes, so an origin held as a QByteArray can be matched without turning it
// into a QString.
bool startsWithBytes(const QString& text, const QByteArray& prefix) {
  return text.toUtf8().startsWith(prefix);
}

}  // namespace

// log stays null here, so debug_log fails until the caller sets its own log.
ServiceDeps defaultServiceDeps() {
  ServiceDeps d;
  d.store = std::make_shared<KeychainStore>();
  d.installationId = [] { return installationId(); };
  d.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  d.siteOrigin = build::kSiteOrigin;
  d.serviceOrigin = build::kServiceOrigin;
  return d;
}

void registerServiceCommandsWith(NativeContext& ctx, ServiceDeps deps) {
  // Every handler captures this one shared copy, so the collaborators live as long as the bridge
  // keeps any handler.
  auto s = std::make_shared<ServiceDeps>(std::move(deps));
  Bridge& b = ctx.bridge;

  b.add(cmd::kTokenGet, {}, [s](const QJsonObject&, const Reply& reply) {
    // The store answers through a callback that may run on a later event-loop turn, so reply is
    // captured by value.
    s->store->read([reply](const TokenRead& r) {
      switch (r.kind) {
        case TokenRead::Found:
          reply.ok(r.token);
          break;
        case TokenRead::Missing:
          // A missing token answers null instead of failing, so the page can tell an unbound pet
          // from a refused store.
          reply.ok(QJsonValue());
          break;
        case TokenRead::Failed:
          // The store's own error text is not passed on; every refusal is reported as
          // kKeychainDenied.
          reply.fail(kKeychainDenied);
          break;
      }
    });
  });

  b.add(cmd::kTokenSet, {{"token", Arg::Text}}, [s](const QJsonObject& args, const Reply& reply) {
    const QString token = args.value("token").toString();
    // A malformed token is refused before the store is touched, so nothing is overwritten.
    if (!isWellFormedToken(token)) return reply.fail(texts::kBadToken);
    s->store->write(
        token, [reply](const QString& error) { error.isEmpty() ? reply.ok() : reply.fail(error); });
  });

  b.add(cmd::kTokenClear, {}, [s](const QJsonObject&, const Reply& reply) {
    s->store->remove(
        [reply](const QString& error) { error.isEmpty() ? reply.ok() : reply.fail(error); });
  });

  b.add(cmd::kInstallationId, {}, [s](const QJsonObject&, const Reply& reply) {
    const IdResult r = s->installationId();
    r.ok ? reply.ok(r.value) : reply.fail(r.error);
  });

  b.add(cmd::kSystemInfo, {},
        [](const QJsonObject&, const Reply& reply) { reply.ok(toJson(systemInfo())); });

  b.add(cmd::kQrSvg, {{"text", Arg::Text}}, [s](const QJsonObject& args, const Reply& reply) {
    const QByteArray text = args.value("text").toString().toUtf8();
    // Only bind addresses on this build's service origin are drawn. Any other text, including the
    // same path on another origin, is refused.
    if (!text.startsWith(s->serviceOrigin + "/d/pet?b=")) {
      return reply.fail(texts::kNotBindAddress);
    }
    const auto qr = encodeQr(text);
    // nullopt from encodeQr means no QR version holds the text.
    qr ? reply.ok(qrSvgDocument(*qr)) : reply.fail(texts::kQrTooLong);
  });

  b.add(cmd::kDebugLog, {{"line", Arg::Text}},
        [s, &loop = ctx.loop](const QJsonObject& args, const Reply& reply) {
          if (!s->log) return reply.fail(QStringLiteral("找不到日志目录"));
          s->log->append(loop.wallMs(), args.value("line").toString(),
                         [reply](const QString& error) {
                           // From the log's worker thread to the GUI thread; the application
                           // outlives the log.
                           QMetaObject::invokeMethod(
                               QCoreApplication::instance(),
                               [reply, error] { error.isEmpty() ? reply.ok() : reply.fail(error); },
                               Qt::QueuedConnection);
                         });
        });

  b.add(cmd::kOpenUrl, {{"url", Arg::Text}}, [s](const QJsonObject& args, const Reply& reply) {
    const QString url = args.value("url").toString();
    // The trailing '/' stops an origin from matching a longer host name that merely begins with
    // it, such as "x" matching "x2/page".
    if (!startsWithBytes(url, s->siteOrigin + '/') &&
        !startsWithBytes(url, s->serviceOrigin + '/')) {
      return reply.fail(texts::kNotOurLink);
    }
    const QUrl parsed(url);
    // An unparsable URL and a refused open both report kOpenFailed.
    if (!parsed.isValid() || !s->openUrl(parsed)) return reply.fail(texts::kOpenFailed);
    reply.ok();
  });
}

}  // namespace kv
