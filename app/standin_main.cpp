// Kivomi 桌面宠物 pointed at the local stand-in service (tools/standin), for the demo that
// scripts/run.sh starts and for the end-to-end tests: the stand-in's origin comes from
// KV_STANDIN_ORIGIN and must be plain HTTP on 127.0.0.1; it also serves the pictures. The
// shipped program takes its origins from the build settings alone.
#include <algorithm>
#include <cstdio>

#include "app/pet_main.h"

int main(int argc, char** argv) {
  const QString origin = qEnvironmentVariable("KV_STANDIN_ORIGIN");
  const QString prefix = QStringLiteral("http://127.0.0.1:");
  const QString port = origin.startsWith(prefix) ? origin.mid(prefix.size()) : QString();
  const bool loopback =
      !port.isEmpty() && port.size() <= 5 &&
      std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (!loopback) {
    std::fprintf(stderr, "KV_STANDIN_ORIGIN must be http://127.0.0.1:PORT\n");
    return 2;
  }
  // The stand-in is only there while someone runs it: this program never starts at login.
  return kv::petMain(argc, argv, kv::Endpoints{origin.toLatin1(), {origin}, false});
}
