/*
 * Performs one GET through Qt's network manager and hands back either the whole body or an error
 * text. The request's callbacks share a State held by a shared_ptr. The timer, the length-header
 * check and each read can record the first error through fail, which aborts the reply. When
 * finished fires, it cancels the timer, reads what is left, judges the status, the network error
 * and the length, and calls done. The reply is deleted later from finished, and the QPointer keeps
 * fail from touching it afterwards.
 */
#include "native/updater/capped_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

#include "buildconfig.h"

namespace kv {

QByteArray updaterUserAgent() {
  return QByteArray("KivomiDesktopPet-Updater/") + build::kAppVersion;
}

void fetchCapped(QNetworkAccessManager& nam, Loop& loop, const QUrl& url, const FetchLimits& limits,
                 std::function<void(FetchResult)> done) {
  QNetworkRequest req(url);
  req.setHeader(QNetworkRequest::UserAgentHeader, updaterUserAgent());
  if (!limits.accept.isEmpty()) req.setRawHeader("Accept", limits.accept);
  // Redirects may not drop from HTTPS to plain HTTP.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::NoLessSafeRedirectPolicy);
  // AlwaysNetwork keeps a cached copy from standing in for the server's answer.
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

  struct State {
    QByteArray body;
    QString error;
    TimerId timer = 0;
    bool finished = false;
  };
  auto st = std::make_shared<State>();
  QPointer<QNetworkReply> reply = nam.get(req);
  auto fail = [st, reply](const QString& why) {
    // Only the first error is kept, and nothing is recorded once finished has run, so a late
    // time-out cannot change a result already delivered.
    if (!st->error.isEmpty() || st->finished) return;
    st->error = why;
    if (reply) reply->abort();  // finished() follows and reports
  };
  const QString tooBig = QStringLiteral("下载内容超过 %1 字节的上限").arg(limits.maxBytes);

  st->timer = loop.after(limits.totalMs, [fail, limits] {
    fail(QStringLiteral("下载超时（%1 秒）").arg(limits.totalMs / 1000));
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, fail, limits, tooBig] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > limits.maxBytes) fail(tooBig);
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, st, fail, limits, tooBig] {
    if (!st->error.isEmpty()) return;
    // Reading at most maxBytes + 1 - body.size() bytes lets the body pass the cap by exactly one
    // byte, which is enough to tell it is too big. With maxBytes 100 and 60 bytes held, up to 41
    // bytes are read, and a 101-byte body fails.
    const QByteArray chunk = reply->read(limits.maxBytes + 1 - st->body.size());
    st->body += chunk;
    if (st->body.size() > limits.maxBytes) fail(tooBig);
  });
  QObject::connect(reply, &QNetworkReply::finished, reply,
                   [reply, st, &loop, limits, tooBig, done = std::move(done)] {
                     st->finished = true;
                     loop.cancel(st->timer);
                     reply->deleteLater();
                     // Data still buffered when finished fires is collected with the same one-byte
                     // margin.
                     if (st->error.isEmpty() && st->body.size() < limits.maxBytes + 1) {
                       st->body += reply->read(limits.maxBytes + 1 - st->body.size());
                       if (st->body.size() > limits.maxBytes) st->error = tooBig;
                     }
                     const int status =
                         reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                     FetchResult r;
                     if (!st->error.isEmpty()) {
                       r.error = st->error;
                     } else if (status != 0 && (status < 200 || status > 299)) {
                       r.error = QStringLiteral("服务器答复 HTTP %1").arg(status);
                     } else if (reply->error() != QNetworkReply::NoError) {
                       r.error = reply->errorString();
                     } else {
                       const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                       // A decompressed body has another length than the one announced.
                       const bool plain = reply->rawHeader("Content-Encoding").isEmpty();
                       // Only an unencoded body is compared with Content-Length; a body shorter
                       // than announced, with no other error, fails here.
                       if (plain && length.isValid() && length.toLongLong() != st->body.size()) {
                         r.error = QStringLiteral("下载不完整（%1/%2 字节）")
                                       .arg(st->body.size())
                                       .arg(length.toLongLong());
                       } else {
                         r.body = std::move(st->body);
                       }
                     }
                     done(std::move(r));
                   });
}

}  // namespace kv
