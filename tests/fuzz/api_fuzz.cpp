// libFuzzer target: service replies through the envelope and every record decoder, and
// arbitrary texts through the query encoders. Any crash, sanitizer report or broken
// invariant below is a finding.
#include <QJsonDocument>
#include <cstdint>
#include <cstdlib>

#include "ui/api/protocol.h"
#include "ui/api/service_records.h"

using namespace kv;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void decodeAll(const QJsonValue& data) {
  (void)bindTicketFrom(data);
  (void)bindPollResultFrom(data);
  (void)sessionInfoFrom(data);
  (void)petReplyFrom(data);
  const SyncResult s = syncResultFrom(data);
  if (s.pet) {
    PetRecord p = petRecordFrom(data);
    applyPetFields(p, *s.pet);
  }
  for (const VisitRecord& v : s.visitors) (void)visitRecordFrom(toJson(v));
  (void)tripFriendsFrom(data);
  (void)tripStartedFrom(data);
  (void)actResultFrom(data);
  (void)visitorActResultFrom(data);
  (void)chatRecentFrom(data);
  (void)chatReplyResultFrom(data);
  (void)proactiveResultFrom(data);
  (void)tripMessageResultFrom(data);
  (void)deviceInfoFrom(data);
  const SessionInfo session = sessionInfoFrom(data);
  check(session.poll_seconds > 0 && session.idle_poll_seconds > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 2) return 0;
  const int status = 150 + bytes[0] % 200;  // statuses around the 2xx window
  const QByteArray raw(reinterpret_cast<const char*>(bytes + 1), qsizetype(size - 1));
  // The proxy hands the body over decoded, invalid sequences replaced.
  const QString body = QString::fromUtf8(raw);

  const api::Unwrapped u = api::unwrapReply(status, body);
  if (u.ok) {
    check(status >= 200 && status < 300);
    decodeAll(u.value);
  } else {
    check(!u.error.message.isEmpty());
    if (u.revoked) check(u.error.code == -1 && status >= 200 && status < 300);
  }
  // Whatever the body, every decoder also gets the parsed document itself.
  const QJsonDocument doc = QJsonDocument::fromJson(raw);
  if (doc.isObject()) decodeAll(doc.object());

  // Texts as ids, fingerprints and versions.
  const QString enc = api::encodeComponent(body);
  for (QChar c : enc) check(c.unicode() < 128 && c != u',' && c != u'&' && c != u'/');
  api::SyncArgs args;
  args.v = body;
  args.open = body.split(QLatin1Char(' '));
  const QString path = api::syncPath(args, body.left(16));
  check(!path.contains(QLatin1String("..")));
  check(path.startsWith(QLatin1String("/api/desktopPet/sync?v=")));
  (void)api::deviceName(body);
  return 0;
}
