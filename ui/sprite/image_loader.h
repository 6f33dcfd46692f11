#pragma once
// Pictures for the pet: decoded once per URL and kept, loaded only from the program's
// resources, data: addresses and HTTPS hosts under the image domains of the build.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/loop.h"

class QNetworkAccessManager;
class QUrl;

namespace kv::sprite {

inline const QString kLoadFailed = QStringLiteral("素材加载失败");

struct ImageResult {
  QImage image;    // premultiplied ARGB when ok
  QString error;   // kLoadFailed when not
  QImage compact;  // the same picture as the loader keeps it (see compactPixelArt)
  bool ok() const { return error.isEmpty(); }
};
using ImageDone = std::function<void(const ImageResult&)>;

// Fetches the bytes behind an https URL; answers nullopt on any failure. Answers may come
// inside the call or later.
using FetchDone = std::function<void(std::optional<QByteArray>)>;
using Fetcher = std::function<void(const QUrl&, FetchDone)>;

// The image domains of the build.
QStringList imageDomains();
// True for ":/..." and "qrc:" resources, data: addresses, and https URLs whose host equals one
// of the domains or lies under it.
bool imageUrlAllowed(const QString& url, const QStringList& domains = imageDomains());

class ImageLoader final : public QObject {
 public:
  // Without a fetcher, HTTPS goes through a QNetworkAccessManager owned by the loader.
  explicit ImageLoader(Loop& loop, Fetcher fetcher = {}, QStringList domains = imageDomains(),
                       QObject* parent = nullptr);
  ~ImageLoader() override;

  // `done` runs later on the loop, and only while `ctx` lives. Requests for one URL share one
  // load; a finished image stays for the life of the loader, a failure leaves no entry.
  void loadImage(const QString& url, QObject* ctx, ImageDone done);

  // Runs fn later on the loader's loop, only while `ctx` lives.
  void later(QObject* ctx, std::function<void()> fn);

  // Also admits pictures from `origin` ("http://127.0.0.1:PORT"), for a loopback stand-in
  // service in tests. Anything else is refused: false.
  bool allowLoopbackOrigin(const QString& origin);

  bool holds(const QString& url) const { return cache_.count(url) > 0; }
  size_t size() const { return cache_.size(); }

  // Limits on what a picture may cost.
  static constexpr qint64 kMaxBytes = 32LL * 1024 * 1024;
  static constexpr int kTimeoutMs = 20000;

 private:
  struct Waiter {
    QPointer<QObject> ctx;
    ImageDone done;
  };
  struct Entry {
    bool finished = false;
    QImage image;
    std::vector<Waiter> waiters;
  };

  bool allowed(const QString& url) const;
  void start(const QString& url);
  void finish(const QString& url, std::optional<QByteArray> bytes);
  void deliver(Waiter w, const ImageResult& r);
  void fetchHttps(const QUrl& url, FetchDone done);

  Loop& loop_;
  Fetcher fetcher_;
  QStringList domains_;
  QStringList loopback_;
  QNetworkAccessManager* nam_ = nullptr;
  std::unordered_map<QString, Entry> cache_;
};

// Pixel art has few colours: an image of at most 256 colours, each opaque or clear, comes back
// one byte a pixel (a quarter of the memory, the same colours); any other image as premultiplied
// ARGB.
QImage compactPixelArt(const QImage& img);
// The painter's own format again, for a compact image; the image itself otherwise.
QImage expandPixelArt(const QImage& img);

// Decodes a data: address ("data:[type][;base64],payload"); nullopt when malformed.
std::optional<QByteArray> decodeDataUrl(const QString& url);

}  // namespace kv::sprite
