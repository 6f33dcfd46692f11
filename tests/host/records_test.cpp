#include "common/records.h"

#include <gtest/gtest.h>

#include <QDir>
#include <climits>

#include "buildconfig.h"
#include "common/paths.h"

using namespace kv;

TEST(Records, WholeNumbersBeyondTheirTypeAreClampedNotWrapped) {
  struct Case {
    double in;
    int want;
  } cases[] = {{3, 3}, {2.9, 2}, {1e12, INT_MAX}, {-1e12, INT_MIN}, {1e300, INT_MAX}};
  for (const Case& c : cases) {
    EXPECT_EQ(trayStateFrom({{"unread", c.in}}).unread, c.want) << c.in;
    EXPECT_EQ(apiReplyFrom({{"status", c.in}, {"body", ""}}).status, c.want) << c.in;
  }
  EXPECT_EQ(windowRecordFrom({{"id", 1e300}}).id, LLONG_MAX);
  EXPECT_EQ(windowRecordFrom({{"id", 4294967295.0}}).id, 4294967295LL);
}

TEST(Paths, DataFoldersOnlyUnderAnAbsoluteBase) {
  const QString id = QString::fromUtf8(kv::build::kAppId);
  EXPECT_EQ(paths::underBase("/home/u/.local/share"), "/home/u/.local/share/" + id);
  EXPECT_EQ(paths::underBase(""), "");
  EXPECT_EQ(paths::underBase("AppData"), "");  // relative: would land beside the working folder
  EXPECT_TRUE(QDir::isAbsolutePath(paths::roamingDataDir()));
  EXPECT_TRUE(QDir::isAbsolutePath(paths::localDataDir()));
}
