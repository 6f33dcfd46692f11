/*
 * Checks `readManifest` against a table of manifests for a program at version 1.0.9 on
 * linux-x86_64, then checks how notes are cut and when plain http is allowed. The `manifest`
 * helper builds valid JSON by default, so each case changes only the field under test.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "native/updater/update_manifest.h"

namespace kv {
namespace {

const QString kTarget = QStringLiteral("linux-x86_64");

// Notes left Undefined are omitted from the JSON, while a null or numeric notes value is written
// as it is.
QByteArray manifest(const QJsonValue& version, const QJsonValue& notes = QJsonValue::Undefined,
                    const QJsonObject& platforms = {
                        {"linux-x86_64",
                         QJsonObject{{"url", "https://dl.example/p"}, {"signature", "c2ln"}}}}) {
  QJsonObject m{
      {"version", version}, {"pub_date", "2026-12-01T00:00:00Z"}, {"platforms", platforms}};
  if (!notes.isUndefined()) m.insert("notes", notes);
  return QJsonDocument(m).toJson();
}

TEST(Manifest, OffersOnlyANewerWellFormedRelease) {
  // In the table, "1.0.10" is an offer although it sorts before "1.0.9" as text, so versions
  // compare part by part as numbers. Four parts, a "v" prefix, a single number and a pre-release
  // suffix are all errors. A platform entry without a signature, as a bare string, or with an http
  // or file URL is an error. "linux-x86_64-appimage" matches the target, while "linux-x86_64extra"
  // does not.
  const struct {
    QByteArray json;
    const char* outcome;  // "offer", "none" or "error"
  } cases[] = {
      {manifest("1.1.0"), "offer"},
      {manifest("1.0.10"), "offer"},
      {manifest("1.0.9"), "none"},
      {manifest("1.0.8"), "none"},
      {manifest("0.9.99"), "none"},
      {manifest("1.0.9.1"), "error"},
      {manifest("v2"), "error"},
      {manifest("2"), "error"},
      {manifest("1.1.0-beta"), "error"},
      {manifest(QJsonValue(2)), "error"},
      {manifest(QJsonValue()), "error"},
      {"not json", "error"},
      {"[1,2]", "error"},
      {"", "error"},
      {manifest("1.1.0", {}, {}), "error"},
      {manifest("1.1.0", {}, {{"windows-x86_64", QJsonObject{{"url", "https://x/p"}}}}), "error"},
      {manifest("1.1.0", {}, {{"linux-x86_64", QJsonObject{{"url", "https://x/p"}}}}), "error"},
      {manifest("1.1.0", {}, {{"linux-x86_64", "https://x/p"}}), "error"},
      {manifest("1.1.0", {},
                {{"linux-x86_64", QJsonObject{{"url", "http://x/p"}, {"signature", "c2ln"}}}}),
       "error"},
      {manifest("1.1.0", {},
                {{"linux-x86_64", QJsonObject{{"url", "file:///etc/passwd"}, {"signature", "s"}}}}),
       "error"},
      {manifest(
           "1.1.0", {},
           {{"linux-x86_64-appimage", QJsonObject{{"url", "https://x/p"}, {"signature", "c2ln"}}}}),
       "offer"},
      {manifest("1.1.0", {},
                {{"linux-x86_64extra", QJsonObject{{"url", "https://x/p"}, {"signature", "s"}}}}),
       "error"},
  };
  for (const auto& c : cases) {
    const ManifestReading r = readManifest(c.json, "1.0.9", kTarget, false);
    // An error wins over an offer, so a bad manifest never counts as "offer" or "none".
    const char* got = !r.error.isEmpty() ? "error" : r.offer ? "offer" : "none";
    EXPECT_STREQ(got, c.outcome) << c.json.constData() << " -> " << r.error.toStdString();
  }
}

TEST(Manifest, NotesAreCutTo300CharactersAndMayBeMissing) {
  const QString cjk = QString(500, QChar(0x65B0));
  // Each emoji here is a surrogate pair, so 301 of them take 602 UTF-16 units. The expected 300
  // emoji show that the limit counts characters, not units.
  const QString emoji = QString::fromUtf8("🐕").repeated(301);
  const struct {
    QJsonValue notes;
    QString want;
  } cases[] = {
      {cjk, cjk.left(300)}, {"short", "short"},  {QJsonValue::Undefined, ""},
      {QJsonValue(), ""},   {QJsonValue(7), ""}, {emoji, QString::fromUtf8("🐕").repeated(300)},
  };
  for (const auto& c : cases) {
    const ManifestReading r = readManifest(manifest("1.1.0", c.notes), "1.0.9", kTarget, false);
    ASSERT_TRUE(r.offer) << r.error.toStdString();
    EXPECT_EQ(r.offer->notes, c.want);
  }
}

// The final argument of `readManifest` is what allows http. `isUpdateAddress` refuses credentials
// in a URL, and it refuses ftp even when plain http is allowed.
TEST(Manifest, PlainHttpOnlyWhenATestAllowsIt) {
  const QByteArray json = manifest(
      "1.1.0", {},
      {{"linux-x86_64", QJsonObject{{"url", "http://127.0.0.1:9/p"}, {"signature", "s"}}}});
  EXPECT_FALSE(readManifest(json, "1.0.9", kTarget, false).offer);
  EXPECT_TRUE(readManifest(json, "1.0.9", kTarget, true).offer);
  EXPECT_FALSE(isUpdateAddress(QUrl("https://user:pw@x.example/p"), false));
  EXPECT_FALSE(isUpdateAddress(QUrl("ftp://x.example/p"), true));
}

}  // namespace
}  // namespace kv
