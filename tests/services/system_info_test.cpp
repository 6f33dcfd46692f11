/*
 * Checks the host-name and OS-version cleaning helpers on literal inputs, then runs the registered
 * system-info command on the test machine and checks the shape of its answer.
 */
#include "native/services/system_info.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "buildconfig.h"
#include "native/services/service_commands.h"
#include "tests/services/native_harness.h"

using namespace kv;

TEST(SystemInfo, HostNameLosesEveryTrailingLocalAndKeepsTwentyCharacters) {
  const QString emoji = QString::fromUtf8("\xf0\x9f\x90\xb6");  // outside the BMP
  // Every trailing ".local" is removed before the cut to 20, so a 26-letter name ending in .local
  // still ends at t. The suffix match is case-sensitive. The emoji row shows the limit counts
  // characters: 20 emoji are 40 UTF-16 units.
  struct Case {
    QString raw, expected;
  } cases[] = {
      {"studio-pc", "studio-pc"},
      {"studio-pc.local", "studio-pc"},
      {"studio-pc.local.local", "studio-pc"},
      {".local", ""},
      {"studio-pc.LOCAL", "studio-pc.LOCAL"},  // the ending is matched exactly
      {"localhost", "localhost"},
      {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrst"},
      {"abcdefghijklmnopqrstuvwxyz.local", "abcdefghijklmnopqrst"},
      {emoji.repeated(25), emoji.repeated(20)},  // characters, not UTF-16 units
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanHostName(c.raw), c.expected) << c.raw.toStdString();
}

TEST(SystemInfo, OsVersionIsTheKernelNumbersOrUnknown) {
  // Only the leading dotted numbers are kept, at most three groups. So 10.0.22631.3007 loses its
  // fourth group, 6.1.0-18-amd64 loses its suffix, and a release with no digits gives an empty
  // string.
  struct Case {
    QString release, expected;
  } cases[] = {
      {"6.1.0-18-amd64", "6.1.0"},
      {"10.0.22631", "10.0.22631"},
      {"10.0.22631.3007", "10.0.22631"},
      {"5.15", "5.15"},
      {"generic", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(leadingVersionNumbers(c.release), c.expected) << c.release.toStdString();
  }
  // cleanOsVersion turns an empty release into Unknown and cuts a 40-digit one to 32 characters.
  EXPECT_EQ(cleanOsVersion(""), "Unknown");
  EXPECT_EQ(cleanOsVersion(QString(40, '9')), QString(32, '9'));
}

TEST(SystemInfo, CommandDescribesThisMachine) {
  test::NativeHarness h;
  registerServiceCommandsWith(h.ctx, defaultServiceDeps());
  const CallResult r = h.call(cmd::kSystemInfo);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const QJsonObject o = r.value.toObject();
  // Expects linux, so this test holds only on that platform.
  EXPECT_EQ(o.value("os").toString(), "linux");
  EXPECT_EQ(o.value("app_version").toString(), QString::fromUtf8(build::kAppVersion));
  EXPECT_TRUE(
      QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(o.value("os_version").toString()).hasMatch())
      << o.value("os_version").toString().toStdString();
  // The limit is 20 characters, but size() counts UTF-16 units, so 40 allows a name of 20
  // characters from outside the BMP.
  EXPECT_LE(o.value("host_name").toString().size(), 20 * 2);
  EXPECT_FALSE(o.value("host_name").toString().endsWith(".local"));
}
