#pragma once
// One HTTP GET that is read whole into memory, with a size cap and a total time-out.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

#include "common/loop.h"

class QNetworkAccessManager;

namespace kv {

struct FetchLimits {
  qint64 maxBytes;
  qint64 totalMs;
  QByteArray accept;
};

struct FetchResult {
  QString error;  // empty on success
  QByteArray body;
};

// `done` runs exactly once, later on the event loop. A declared or received size above the
// cap, a status outside 200-299, a body shorter than announced and the time-out all fail.
void fetchCapped(QNetworkAccessManager& nam, Loop& loop, const QUrl& url, const FetchLimits& limits,
                 std::function<void(FetchResult)> done);

// The user agent of every updater request.
QByteArray updaterUserAgent();

}  // namespace kv
