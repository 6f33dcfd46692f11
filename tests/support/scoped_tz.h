#pragma once
// Runs a block in a fixed local time zone (the TZ of the process), so that local clock texts
// have one right answer wherever the tests run; the previous zone comes back at the end.

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace kv::test {

class ScopedTz {
 public:
  explicit ScopedTz(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedTz() {
    if (had_) {
      qputenv("TZ", old_);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  QByteArray old_;
  bool had_;
};

}  // namespace kv::test
