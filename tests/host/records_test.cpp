/*
 * Checks the JSON record decoders and the folder helpers. Whole-number fields clamp to their
 * type's limits instead of wrapping, and a fraction such as 2.9 reads as 2. Data folders are only
 * built under an absolute base. json::Fields answers a missing, null or mistyped field with its
 * fallback.
 */
#include "common/records.h"

#include <gtest/gtest.h>

#include <QDir>
#include <climits>

#include "buildconfig.h"
#include "common/json_fields.h"
#include "common/paths.h"

using namespace kv;

TEST(Records, WholeNumbersBeyondTheirTypeAreClampedNotWrapped) {
  struct Case {
    double in;
    int want;
  } cases[] = {{3, 3}, {2.9, 2}, {1e12, INT_MAX}, {-1e12, INT_MIN}, {1e300, INT_MAX}};
  // Each input goes through two decoders, trayStateFrom and apiReplyFrom, so both are held to the
  // same clamping: 1e12 gives INT_MAX and -1e12 gives INT_MIN.
  for (const Case& c : cases) {
    EXPECT_EQ(trayStateFrom({{"unread", c.in}}).unread, c.want) << c.in;
    EXPECT_EQ(apiReplyFrom({{"status", c.in}, {"body", ""}}).status, c.want) << c.in;
  }
  // A 64-bit id clamps at LLONG_MAX, while 4294967295, past the 32-bit signed range, still reads
  // back exactly.
  EXPECT_EQ(windowRecordFrom({{"id", 1e300}}).id, LLONG_MAX);
  EXPECT_EQ(windowRecordFrom({{"id", 4294967295.0}}).id, 4294967295LL);
}

TEST(Paths, DataFoldersOnlyUnderAnAbsoluteBase) {
  const QString id = QString::fromUtf8(kv::build::kAppId);
  EXPECT_EQ(paths::underBase("/home/u/.local/share"), "/home/u/.local/share/" + id);
  // An empty base yields an empty path, not the application id on its own.
  EXPECT_EQ(paths::underBase(""), "");
  EXPECT_EQ(paths::underBase("AppData"), "");  // relative: would land beside the working folder
  EXPECT_TRUE(QDir::isAbsolutePath(paths::roamingDataDir()));
  EXPECT_TRUE(QDir::isAbsolutePath(paths::localDataDir()));
}

TEST(Records, OneFieldReaderForEveryDecoder) {
  const json::Fields f(QJsonObject{{"n", 2.5},
                                   {"s", "猫"},
                                   {"b", true},
                                   {"big", 1e300},
                                   {"neg", -4},
                                   {"nul", QJsonValue()},
                                   {"o", QJsonObject{{"k", "v"}}},
                                   {"a", QJsonArray{"x", 1, QJsonObject{}, "y"}}});
  EXPECT_EQ(f.num("n"), 2.5);
  EXPECT_EQ(f.num("s", 7), 7);  // mistyped: the fallback
  EXPECT_EQ(f.num("nul", 7), 7);
  EXPECT_EQ(f.optNum("missing"), std::nullopt);
  EXPECT_EQ(f.positive("neg", 10), 10);
  EXPECT_EQ(f.whole<int>("big"), INT_MAX);
  // id truncates 2.5 to 2 but gives 0 for a value too large to be exact, unlike whole<int>, which
  // clamps the same 1e300 to INT_MAX.
  EXPECT_EQ(f.id("n"), 2);
  EXPECT_EQ(f.id("big"), 0);  // no longer one exact id
  EXPECT_EQ(f.text("s"), "猫");
  EXPECT_EQ(f.text("n"), "");
  EXPECT_EQ(f.optText("n"), std::nullopt);
  EXPECT_TRUE(f.flag("b"));
  EXPECT_TRUE(f.flag("s", true));  // mistyped: the fallback
  EXPECT_EQ(f.fields("o").text("k"), "v");
  EXPECT_TRUE(f.object("s").isEmpty());
  EXPECT_EQ(f.optObject("nul"), std::nullopt);
  // texts keeps only the string elements, so "x", 1, {}, "y" gives x and y. objects runs its
  // mapper only on object elements, which is one here.
  EXPECT_EQ(f.texts("a"), QStringList({"x", "y"}));
  EXPECT_EQ(f.objects<int>("a", [](const QJsonValue&) { return 1; }).size(), 1u);
  // Anything but an object reads as an empty one.
  EXPECT_EQ(json::Fields(QJsonValue("text")).num("n", 3), 3);
}
