#pragma once
// The release manifest: what it offers this platform, read without any network.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace kv {

inline constexpr qsizetype kNotesMaxChars = 300;

struct UpdateOffer {
  QString version;    // as the manifest gives it
  QString notes;      // cut to kNotesMaxChars characters; empty when there are none
  QUrl url;           // the signed package
  QString signature;  // minisign signature of the package
};

struct ManifestReading {
  QString error;                     // non-empty: the manifest is refused
  std::optional<UpdateOffer> offer;  // empty without error: the running version is the newest
};

// `target` is this platform's key in `platforms` ("windows-x86_64"); an entry named
// target + "-" + an installer kind also counts, the bare key first. Addresses must be HTTPS
// unless `allowPlainHttp` (test builds talking to a loopback server).
ManifestReading readManifest(const QByteArray& json, const QString& runningVersion,
                             const QString& target, bool allowPlainHttp);

// True for an address the updater may fetch.
bool isUpdateAddress(const QUrl& url, bool allowPlainHttp);

// The first `max` characters (code points, so no pair of surrogates is split).
QString firstChars(const QString& text, qsizetype max);

}  // namespace kv
