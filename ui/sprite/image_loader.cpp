/*
 * Turns a picture URL into a decoded image, once per URL. loadImage records each request as a
 * waiter in cache_, and for a new URL start checks the address and reads it from the program's
 * resources, from a data: address, from the injected fetcher or from the loader's own HTTPS
 * client. Every path ends in finish, which decodes the bytes, keeps a success in compact form or
 * drops a failure from cache_, and hands the result to every waiter through deliver. deliver posts
 * each answer on the loop, so no callback runs inside loadImage. compactPixelArt and
 * expandPixelArt convert between the one-byte palette form and premultiplied ARGB.
 */
#include "ui/sprite/image_loader.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <cstring>

#include "buildconfig.h"

namespace kv::sprite {

namespace {
// The ":/" prefix must match exactly, while "qrc:" matches in any case.
bool isResource(const QString& url) {
  return url.startsWith(QLatin1String(":/")) ||
         url.startsWith(QLatin1String("qrc:"), Qt::CaseInsensitive);
}

// A "qrc:" URL keeps only its path behind a colon: "qrc:/pets/a.png" becomes ":/pets/a.png".
QString resourcePath(const QString& url) {
  if (url.startsWith(QLatin1String(":/"))) return url;
  return QLatin1Char(':') + QUrl(url).path();
}

// Only https passes, and blank domain entries are skipped. With domain "example.com", both
// "example.com" and "img.example.com" pass, but "badexample.com" fails because a dot must come
// before the suffix.
bool hostAllowed(const QUrl& u, const QStringList& domains) {
  if (u.scheme() != QLatin1String("https") || !u.isValid()) return false;
  const QString host = u.host().toLower();
  if (host.isEmpty()) return false;
  for (const QString& d : domains) {
    const QString dom = d.trimmed().toLower();
    if (dom.isEmpty()) continue;
    if (host == dom || host.endsWith(QLatin1Char('.') + dom)) return true;
  }
  return false;
}

// A file larger than kMaxBytes is refused before any of it is read.
std::optional<QByteArray> readResource(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() > ImageLoader::kMaxBytes) return std::nullopt;
  return f.readAll();
}

// Returns a null image on any failure. A palette image keeps its palette form, and every other
// decoded image comes back as premultiplied ARGB.
QImage decode(const QByteArray& bytes) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  // Named, a PNG goes straight to Qt's own reader; unnamed, Qt first loads every picture
  // format plugin (and their libraries) to ask each whether it can read it.
  static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
  QImageReader reader(&buf);
  if (bytes.startsWith(kPngSignature)) {
    reader.setFormat("png");
    reader.setAutoDetectImageFormat(false);
  }
  reader.setAllocationLimit(256);  // MB; a hostile picture cannot exhaust memory
  QImage img = reader.read();
  if (img.isNull()) return {};
  // A palette picture stays one byte a pixel until compactPixelArt has looked at its colours.
  if (img.format() == QImage::Format_Indexed8) return img;
  return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
}  // namespace

// An existing palette image stays compact only while each table entry is fully opaque or fully
// clear. Clear entries are zeroed to match the premultiplied clear value, and one partly clear
// entry turns the whole image into ARGB. An ARGB image gets a new palette built run by run. The
// input comes back unchanged as soon as a partly clear pixel, a clear pixel that is not 0, or a
// 257th colour appears.
QImage compactPixelArt(const QImage& img) {
  if (img.format() == QImage::Format_Indexed8) {
    QList<QRgb> table = img.colorTable();
    bool changed = false;
    for (QRgb& c : table) {
      const int a = qAlpha(c);
      if (a != 0 && a != 255) return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      if (a == 0 && c != 0) {
        c = 0;  // as premultiplied: every clear colour is the same
        changed = true;
      }
    }
    if (!changed) return img;
    QImage out = img;
    out.setColorTable(table);
    return out;
  }
  // Other formats are converted first and passed through again. A null image is returned as it is,
  // because converting it gives another null image and the recursion would never end.
  if (img.format() != QImage::Format_ARGB32_Premultiplied) {
    return img.isNull() ? img
                        : compactPixelArt(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  QHash<QRgb, uchar> index;
  QList<QRgb> table;
  QImage out(img.size(), QImage::Format_Indexed8);
  // If the one-byte image cannot be allocated, the ARGB input is kept.
  if (out.isNull()) return img;
  const int width = img.width(), height = img.height();
  for (int y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    uchar* to = out.scanLine(y);
    // Art comes in runs (clear ones across whole frames): one look-up per run.
    for (int x = 0; x < width;) {
      const QRgb c = in[x];
      int end = x + 1;
      while (end < width && in[end] == c) ++end;
      const int a = qAlpha(c);
      // A half-clear pixel would lose precision in a table of unpremultiplied colours; a
      // clear one is 0 when premultiplied.
      if ((a != 0 && a != 255) || (a == 0 && c != 0)) return img;
      auto it = index.constFind(c);
      if (it == index.constEnd()) {
        // The palette holds at most 256 colours because each pixel's index is one byte.
        if (table.size() == 256) return img;
        it = index.insert(c, uchar(table.size()));
        table.append(c);
      }
      // The whole run gets its index in one fill. A 64-pixel clear row costs one look-up and one
      // memset.
      std::memset(to + x, *it, size_t(end - x));
      x = end;
    }
  }
  out.setColorTable(table);
  // The pixel ratio is carried over so the compact image draws at the same size.
  out.setDevicePixelRatio(img.devicePixelRatio());
  return out;
}

QImage expandPixelArt(const QImage& img) {
  return img.format() == QImage::Format_Indexed8
             ? img.convertToFormat(QImage::Format_ARGB32_Premultiplied)
             : img;
}

QStringList imageDomains() {
  QStringList out;
  for (const char* d : kv::build::kImageDomains) out << QString::fromUtf8(d);
  return out;
}

// Resources and data: addresses pass whatever the domain list holds; only network URLs are checked
// against it.
bool imageUrlAllowed(const QString& url, const QStringList& domains) {
  if (isResource(url)) return true;
  if (url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return true;
  return hostAllowed(QUrl(url), domains);
}

// The address is refused before decoding if it is longer than twice kMaxBytes characters. The meta
// part is the text between "data:" and the first comma: "data:image/png;base64,AAAA" gives
// "image/png;base64". Only a meta ending in ";base64" is base64-decoded, after percent-decoding,
// and any bad base64 gives nullopt.
std::optional<QByteArray> decodeDataUrl(const QString& url) {
  if (!url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return std::nullopt;
  if (url.size() > ImageLoader::kMaxBytes * 2) return std::nullopt;
  const qsizetype comma = url.indexOf(QLatin1Char(','));
  if (comma < 0) return std::nullopt;
  const QString meta = url.mid(5, comma - 5);
  const QByteArray payload = url.mid(comma + 1).toLatin1();
  if (meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
    auto r = QByteArray::fromBase64Encoding(QByteArray::fromPercentEncoding(payload),
                                            QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    return *r;
  }
  return QByteArray::fromPercentEncoding(payload);
}

ImageLoader::ImageLoader(Loop& loop, Fetcher fetcher, QStringList domains, QObject* parent)
    : QObject(parent), loop_(loop), fetcher_(std::move(fetcher)), domains_(std::move(domains)) {}

ImageLoader::~ImageLoader() = default;

// A finished entry answers at once, though still on a later loop turn, and an entry still loading
// just gains a waiter. The entry is created before start because a fetcher may answer inside the
// call, and finish ignores URLs that have no entry.
void ImageLoader::loadImage(const QString& url, QObject* ctx, ImageDone done) {
  Waiter w{ctx, std::move(done)};
  auto it = cache_.find(url);
  if (it != cache_.end()) {
    if (it->second.finished) {
      deliver(std::move(w), ImageResult{it->second.image, {}});
    } else {
      it->second.waiters.push_back(std::move(w));
    }
    return;
  }
  cache_[url].waiters.push_back(std::move(w));
  start(url);
}

bool ImageLoader::allowLoopbackOrigin(const QString& origin) {
  const QUrl u(origin);
  const bool plainOrigin = u.isValid() && u.scheme() == QLatin1String("http") &&
                           u.host() == QLatin1String("127.0.0.1") && u.port() > 0 &&
                           u.userInfo().isEmpty() && (u.path().isEmpty() || u.path() == "/") &&
                           !u.hasQuery() && !u.hasFragment();
  if (!plainOrigin) return false;
  loopback_ << u.adjusted(QUrl::RemovePath).toString();
  return true;
}

bool ImageLoader::allowed(const QString& url) const {
  if (imageUrlAllowed(url, domains_)) return true;
  if (loopback_.isEmpty()) return false;
  const QUrl u(url);
  if (!u.isValid() || u.scheme() != QLatin1String("http") || !u.userInfo().isEmpty()) return false;
  return loopback_.contains(
      u.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
}

// Refused, resource and data: URLs also finish on a later loop turn. The QPointer drops the answer
// if the loader is destroyed in between.
void ImageLoader::start(const QString& url) {
  QPointer<ImageLoader> self(this);
  if (!allowed(url)) {
    loop_.after(0, [self, url] {
      if (self) self->finish(url, std::nullopt);
    });
    return;
  }
  if (isResource(url)) {
    loop_.after(0, [self, url] {
      if (self) self->finish(url, readResource(resourcePath(url)));
    });
    return;
  }
  if (url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
    loop_.after(0, [self, url] {
      if (self) self->finish(url, decodeDataUrl(url));
    });
    return;
  }
  auto done = [self, url](std::optional<QByteArray> bytes) {
    if (self) self->finish(url, std::move(bytes));
  };
  if (fetcher_) {
    fetcher_(QUrl(url), std::move(done));
  } else {
    fetchHttps(QUrl(url), std::move(done));
  }
}

// A second answer for the same URL, or an answer for an erased entry, is ignored. The waiters are
// moved out before the entry can be erased, because erasing would destroy them. A failure leaves
// no entry, so the next request tries again.
void ImageLoader::finish(const QString& url, std::optional<QByteArray> bytes) {
  auto it = cache_.find(url);
  if (it == cache_.end() || it->second.finished) return;
  QImage img = bytes ? decode(*bytes) : QImage();
  std::vector<Waiter> waiters = std::move(it->second.waiters);
  ImageResult result;
  if (img.isNull()) {
    cache_.erase(it);  // forgotten, so the next request loads again
    result.error = kLoadFailed;
  } else {
    it->second.finished = true;
    // Kept for later requests in the compact form: a sheet is the largest thing the pet holds.
    it->second.image = compactPixelArt(img);
    it->second.waiters.clear();
    result.image = it->second.image;
  }
  for (Waiter& w : waiters) deliver(std::move(w), result);
}

// ctx is checked when the posted task runs, so a context destroyed in the meantime gets nothing.
void ImageLoader::deliver(Waiter w, const ImageResult& r) {
  loop_.after(0, [w = std::move(w), r] {
    if (w.ctx && w.done) w.done(r);
  });
}

void ImageLoader::later(QObject* ctx, std::function<void()> fn) {
  loop_.after(0, [ctx = QPointer<QObject>(ctx), fn = std::move(fn)] {
    if (ctx && fn) fn();
  });
}

// The network manager is created on first use and owned by the loader as its parent.
void ImageLoader::fetchHttps(const QUrl& url, FetchDone done) {
  if (!nam_) nam_ = new QNetworkAccessManager(this);
  QNetworkRequest req(url);
  // Each redirect waits for the check below; redirects to loopback origins are not admitted there.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::UserVerifiedRedirectPolicy);
  req.setMaximumRedirectsAllowed(5);
  // Qt aborts the transfer when no data moves for kTimeoutMs.
  req.setTransferTimeout(kTimeoutMs);
  QNetworkReply* reply = nam_->get(req);
  // A redirect must stay on the allowed hosts, over https.
  connect(reply, &QNetworkReply::redirected, reply, [reply, domains = domains_](const QUrl& to) {
    if (imageUrlAllowed(to.toString(), domains) && to.scheme() == QLatin1String("https")) {
      emit reply->redirectAllowed();
    } else {
      reply->abort();
    }
  });
  // The download is aborted once more than kMaxBytes have arrived. The abort then shows up as an
  // error in the finished handler, which answers nullopt.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > kMaxBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Any network error, including an abort, or a status outside 200 to 299 gives nullopt.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
      done(std::nullopt);
      return;
    }
    done(reply->readAll());
  });
}

}  // namespace kv::sprite
