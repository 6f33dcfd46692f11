// Against a real Secret Service (scripts/with-test-env.sh starts an unlocked gnome-keyring).
#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

#include "buildconfig.h"
#include "native/services/credential_store.h"
#include "native/services/service_commands.h"
#include "tests/services/native_harness.h"

using namespace kv;

namespace {
// Skips without a session bus and clears the stored token first, so each test starts from an empty
// entry.
struct Keyring : ::testing::Test {
  test::NativeHarness h;
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
      GTEST_SKIP() << "no session bus: run under scripts/with-test-env.sh";
    }
    registerServiceCommandsWith(h.ctx, defaultServiceDeps());
    // The clear goes through the commands and must succeed even when nothing is stored.
    ASSERT_TRUE(h.call(cmd::kTokenClear).ok);
  }
};
// 64 hex digits in both letter cases, a form the set command accepts.
const QString kToken = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF";

// Steady-clock milliseconds, the time base the commands' store uses for its reuse window.
qint64 steadyMs() {
  return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count());
}

// Another program writing the entry.
void writeBehindOurBack(const QString& token) {
  // Writes with the keychain library directly, under the same service name and key, so no
  // KeychainStore learns of the write.
  auto* job = new QKeychain::WritePasswordJob(QString::fromUtf8(build::kAppId));
  job->setKey("device-token");
  job->setTextData(token);
  bool done = false;
  // done is captured by reference, so the wait below must outlast the job's finished signal.
  QObject::connect(job, &QKeychain::Job::finished, [&] { done = true; });
  job->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
}

TokenRead readNow(KeychainStore& store) {
  std::optional<TokenRead> got;
  store.read([&](const TokenRead& r) { got = r; });
  // The read must answer asynchronously. The helper waits up to 10 s, and a timeout reads as
  // Failed.
  EXPECT_FALSE(got.has_value()) << "answers later, never inside the call";
  EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 10000));
  return got.value_or(TokenRead{TokenRead::Failed, {}, {}});
}
}  // namespace

TEST_F(Keyring, StoreReadReplaceAndClearTheDeviceToken) {
  CallResult r = h.call(cmd::kTokenGet);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  // With nothing stored, get succeeds and answers null rather than failing.
  EXPECT_TRUE(r.value.isNull());
  EXPECT_TRUE(h.call(cmd::kTokenClear).ok) << "clearing nothing is not a failure";

  r = h.call(cmd::kTokenSet, {{"token", kToken}});
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(h.call(cmd::kTokenGet).value.toString(), kToken);

  const QString next = QString(64, 'e');
  ASSERT_TRUE(h.call(cmd::kTokenSet, {{"token", next}}).ok);
  EXPECT_EQ(h.call(cmd::kTokenGet).value.toString(), next);

  // A malformed token leaves the stored one alone.
  r = h.call(cmd::kTokenSet, {{"token", QString(63, 'e') + 'g'}});
  // One non-hex character among 64 is enough to be refused.
  EXPECT_EQ(r.error, "令牌格式不对");
  EXPECT_EQ(h.call(cmd::kTokenGet).value.toString(), next);

  ASSERT_TRUE(h.call(cmd::kTokenClear).ok);
  r = h.call(cmd::kTokenGet);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.value.isNull());
}

TEST_F(Keyring, GarbageInTheEntryIsReadBackAsItIs) {
  // Written behind our back (another tool, an older build): reading does not judge it.
  KeychainStore raw;
  std::optional<QString> err;
  raw.write("garbage\r\nx: y", [&](const QString& e) { err = e; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return err.has_value(); }, 10000));
  ASSERT_TRUE(err->isEmpty()) << err->toStdString();
  EXPECT_EQ(h.call(cmd::kTokenGet).value.toString(), "garbage\r\nx: y");
  ASSERT_TRUE(h.call(cmd::kTokenClear).ok);
}

TEST_F(Keyring, AReadTokenIsReusedForAWhileAndEveryWriteIsSeenAtOnce) {
  // Every instance shares what is known; the commands' store keeps the steady clock's time.
  qint64 now = steadyMs();
  // The clock is injected so the test can move time by hand.
  KeychainStore store(QString::fromUtf8(build::kAppId), "device-token", [&] { return now; });
  auto read = [&] { return readNow(store); };

  ASSERT_TRUE(h.call(cmd::kTokenSet, {{"token", kToken}}).ok);
  now = steadyMs();
  // now is moved to the current steady time, in line with the time the commands' write recorded.
  EXPECT_EQ(read().token, kToken) << "a write through any instance is known at once";
  writeBehindOurBack(QString(64, 'b'));
  // Just inside the reuse window, so the write made behind the store's back is not seen.
  now += KeychainStore::REUSE_MS - 1000;
  EXPECT_EQ(read().token, kToken) << "reused: the store is not asked";
  // Now 1 s past the window, so the entry is read again.
  now += 2000;
  EXPECT_EQ(read().token, QString(64, 'b')) << "asked again after a while";
  ASSERT_TRUE(h.call(cmd::kTokenClear).ok);
  EXPECT_EQ(read().kind, TokenRead::Missing) << "a removal is known at once";
}

TEST_F(Keyring, AStoreFoundEmptyIsNotAskedAgainUntilWeWriteAToken) {
  QTemporaryDir dir;
  const QString marker = dir.filePath("no-device-token");
  qint64 now = 0;
  KeychainStore store(
      QString::fromUtf8(build::kAppId), "device-token", [&] { return now; }, marker);
  now = 1'000'000'000;  // past anything the commands' store has kept

  writeBehindOurBack(kToken);
  EXPECT_EQ(readNow(store).token, kToken) << "without the marker the store is asked";
  EXPECT_FALSE(QFile::exists(marker));
  ASSERT_TRUE(h.call(cmd::kTokenClear).ok);
  // Moves past the reuse window so the next read asks the store and finds it empty.
  now += KeychainStore::REUSE_MS;
  EXPECT_EQ(readNow(store).kind, TokenRead::Missing);
  EXPECT_TRUE(QFile::exists(marker)) << "found empty: marked";

  writeBehindOurBack(QString(64, 'c'));
  now += KeychainStore::REUSE_MS;
  EXPECT_EQ(readNow(store).kind, TokenRead::Missing) << "marked empty: the store is not asked";

  std::optional<QString> err;
  store.write(kToken, [&](const QString& e) { err = e; });
  // Checked right after write returns, before the write has finished.
  EXPECT_FALSE(QFile::exists(marker)) << "the marker goes before the token is written";
  ASSERT_TRUE(QTest::qWaitFor([&] { return err.has_value(); }, 10000));
  now += KeychainStore::REUSE_MS;
  EXPECT_EQ(readNow(store).token, kToken);

  err.reset();
  // Removing through this store marks it empty again.
  store.remove([&](const QString& e) { err = e; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return err.has_value(); }, 10000));
  EXPECT_TRUE(QFile::exists(marker)) << "removed: marked";
}

TEST_F(Keyring, AnAnswerFromBeforeAWriteIsNotKept) {
  QTemporaryDir dir;
  const QString marker = dir.filePath("no-device-token");
  // Starts a full window ahead of the steady clock, so nothing the commands' store kept counts as
  // fresh.
  qint64 now = steadyMs() + KeychainStore::REUSE_MS;
  KeychainStore store(
      QString::fromUtf8(build::kAppId), "device-token", [&] { return now; }, marker);
  // The store is empty; a read is under way when the token is written.
  std::optional<TokenRead> got;
  std::optional<QString> err;
  // The read starts before the write, so its answer can predate the token.
  store.read([&](const TokenRead& r) { got = r; });
  store.write(kToken, [&](const QString& e) { err = e; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value() && err.has_value(); }, 10000));
  EXPECT_FALSE(QFile::exists(marker)) << "the stale \"missing\" must not mark the store empty";
  EXPECT_EQ(readNow(store).token, kToken) << "nor be reused";
  ASSERT_TRUE(h.call(cmd::kTokenClear).ok);
}
