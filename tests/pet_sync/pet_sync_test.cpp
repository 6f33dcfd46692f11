// The sync concern of the pet window: session and look, the sync steps, the schedule, sleep
// and do-not-disturb, tray ids, hints and revocation.
#include <QCoreApplication>
#include <QDateTime>
#include <QTest>
#include <QUrlQuery>

#include "tests/pet_sync/sync_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

class PetSyncTest : public SyncFixture {};

// Marks an answer as changed and gives it the fingerprint "fp1" unless the caller sets one, e.g.
// changed({{"cursor", 7}}) becomes {"cursor": 7, "changed": true, "v": "fp1"}; without a
// fingerprint the sync would ignore the answer.
QJsonObject changed(QJsonObject o) {
  o.insert("changed", true);
  if (!o.contains("v")) o.insert("v", "fp1");
  return o;
}

TEST_F(PetSyncTest, BoundStartLoadsSessionAndOwnLookThenSyncsFullAndPushesTray) {
  // sessionData is what the fake service returns for the session read; set before boot, it is what
  // the first loadSession sees.
  sessionData = QJsonObject{{"poll_seconds", 15}, {"idle_poll_seconds", 90}};
  boot();
  EXPECT_TRUE(account.bound());
  ASSERT_TRUE(account.session());
  EXPECT_EQ(account.session()->poll_seconds, 15);
  ASSERT_TRUE(account.pet());
  EXPECT_EQ(account.pet()->name, "tuanzi");
  EXPECT_EQ(pet->look().appearance, "a1");
  ASSERT_TRUE(pet->look().manifest);
  ASSERT_TRUE(pet->look().sheet);
  EXPECT_EQ(pet->look().sheet->img.width(), 64 * 20);
  EXPECT_EQ(bubbles.log.front(), "hide");  // bound: no hint left standing
  EXPECT_EQ(syncRequests(), 1u);           // the first sync right away, and full
  // An empty `v` in the query marks a full sync; later syncs send the fingerprint of the last
  // changed answer.
  EXPECT_EQ(lastSyncQuery().queryItemValue("v"), "");
  EXPECT_EQ(lastTray().value("info").toObject().value("name").toString(), "tuanzi");
  EXPECT_TRUE(lastTray().value("info").toObject().value("bound").toBool());
}

TEST_F(PetSyncTest, UnboundAndKeychainStartsShowTheirHintsWithTheTemplatePet) {
  const QString bind = QStringLiteral("bind 我是临时来陪你的柴柴 去绑定");
  const QString bindSub = QStringLiteral("扫码绑定后，就换成你在奇沃米养的那只");
  struct Case {
    const char* name;
    std::function<void(FakeBridge&)> token;
    QString hint, sub;
    bool repeats, logsDenied;
  };
  // Each case sets how token_get answers: no value, a 3-character token, or a refusal with
  // kKeychainDenied. The first two show the bind hint and keep repeating it; the refusal shows a
  // re-bind hint, does not repeat, and writes "keychain denied" to the log.
  const std::vector<Case> cases = {
      {"no token", [](FakeBridge& b) { b.answer("token_get", QJsonValue()); }, bind, bindSub, true,
       false},
      {"short token", [](FakeBridge& b) { b.answer("token_get", "abc"); }, bind, bindSub, true,
       false},
      {"keychain refused", [](FakeBridge& b) { b.refuse("token_get", kKeychainDenied); },
       "bind 读不到绑定信息 重新绑定",
       "系统钥匙串没有允许读取。重新扫码绑定就好；再弹窗时点“始终允许”", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The token answer is set first, then bubbles and recorded calls are cleared, so the checks
    // see only this loadSession; the 50 ms advance lets the bridge's answers come back.
    c.token(bridge);
    bubbles.log.clear();
    bridge.clear();
    sync->loadSession();
    loop.advance(50);
    EXPECT_FALSE(account.bound());
    EXPECT_FALSE(account.pet());
    EXPECT_EQ(pet->look().appearance, "template");
    ASSERT_FALSE(bubbles.log.empty());
    EXPECT_EQ(bubbles.log.back(), c.hint);
    EXPECT_EQ(bubbles.bindSub, c.sub);
    EXPECT_EQ(sync->bindHintRunning(), c.repeats);
    EXPECT_EQ(logged("keychain denied"), c.logsDenied);
    EXPECT_EQ(requests(""), 0u);  // nothing asked of the service
    EXPECT_FALSE(lastTray().value("info").toObject().value("bound").toBool());
  }
}

TEST_F(PetSyncTest, OnScreenTheStartHintFollowsThePetsFirstFrame) {
  // Laying out a hint's text is the costliest step of a start; the pet is drawn first.
  bridge.answer("token_get", QJsonValue());
  window.show();
  int frames = 0;
  bool inFrame = false;  // between the first frame's signal and its end
  // Besides counting frames, this handler checks that no bind hint has come before the first
  // frame.
  QObject::connect(pet.get(), &PetWindow::firstFramePainted, [&] {
    ++frames;
    inFrame = true;
    EXPECT_EQ(bubbles.countOf("bind"), 0) << "the hint came before the first frame";
  });
  // Nor inside the frame's paint event: the frame reaches the screen when that is over.
  bubbles.onBindHint = [&] { EXPECT_FALSE(inFrame) << "the frame waited for the hint"; };
  boot();
  // Connected after boot, so it runs after this handler and after any handler connected during
  // boot. inFrame therefore covers exactly the slots run on the first frame's signal, and a hint
  // shown from any of them fails the check in onBindHint.
  QObject::connect(pet.get(), &PetWindow::firstFramePainted, [&] { inFrame = false; });
  EXPECT_EQ(pet->look().appearance, "template");
  EXPECT_EQ(bubbles.countOf("bind"), 0);
  // The X server decides when the window is first exposed.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Each pass drives the fake loop's timers 16 ms forward while qWaitFor spins Qt's own
        // event loop, where the expose and paint happen; the wait gives up after 5000 ms.
        loop.advance(16);
        return frames > 0;
      },
      5000));
  EXPECT_EQ(frames, 1);
  // Running the events queued during the paint lets the hint, which is posted to come after the
  // frame, appear.
  QCoreApplication::processEvents();  // the frame's paint event is over: the hint follows
  EXPECT_EQ(bubbles.countOf("bind"), 1);
  EXPECT_TRUE(sync->bindHintRunning());
}

TEST_F(PetSyncTest, OnScreenAPetThatIsNotDrawnHoldsTheStartHintTwoSecondsAtMost) {
  bridge.answer("token_get", QJsonValue());
  window.show();
  boot();  // Qt never gets to paint here
  // Without a paint the hint waits for the DRAWN_LATEST_MS deadline: nothing shows 100 ms before
  // it, and exactly one hint shows once it is reached.
  loop.advance(PetWindow::DRAWN_LATEST_MS - 100);
  EXPECT_EQ(bubbles.countOf("bind"), 0);
  loop.advance(100);
  EXPECT_EQ(bubbles.countOf("bind"), 1);
}

TEST_F(PetSyncTest, FailedSessionReadKeepsTokenBoundWithDefaults) {
  // Resetting sessionData makes the session read fail: the stored token still counts as bound and
  // the pet is read, but no session is kept.
  sessionData.reset();
  boot();
  EXPECT_TRUE(account.bound());
  EXPECT_FALSE(account.session());
  EXPECT_TRUE(account.pet());
  EXPECT_EQ(bubbles.countOf("bind"), 0);
  // Defaults: a sync every 10 s.
  const size_t before = syncRequests();
  loop.advance(10000);
  EXPECT_EQ(syncRequests(), before + 1);
}

TEST_F(PetSyncTest, PetReadFailureAtStartLeavesTheTemplateLook) {
  // With no pet data the pet read fails; the template look still supplies a sheet.
  petData.reset();
  boot();
  EXPECT_TRUE(account.bound());
  EXPECT_FALSE(account.pet());
  EXPECT_EQ(pet->look().appearance, "template");
  ASSERT_TRUE(pet->look().sheet);
  // The first answer with pet data loads the pet.
  petData = QJsonObject{{"appearance_version", "a1"}, {"pet", petJson("tuanzi", "a1")}};
  syncData = changed({{"pet", QJsonObject{{"name", "tuanzi"}}}});
  // 10050 ms is the default 10 s interval plus 50 ms for the answers; the sync answer carries the
  // pet, so the pet is read again and this time succeeds.
  loop.advance(10050);
  ASSERT_TRUE(account.pet());
  EXPECT_EQ(pet->look().appearance, "a1");
}

TEST_F(PetSyncTest, ASlowPictureHostDoesNotKeepThePetOffTheScreen) {
  const QString sheet = "https://img.kivomi.example/pets/tuanzi/sheet.png";
  // A URL in `held` does not answer until release() is called, which keeps the account's sheet
  // pending.
  held.insert(sheet);
  bool booted = false;
  QObject::connect(pet.get(), &PetWindow::booted, [&] { booted = true; });
  startPet(*pet, *sync);
  // The start waits up to BOOT_LOOK_MS for the look: 100 ms before that it has not booted and has
  // no sheet, and 100 ms after it has booted with the template's frames.
  loop.advance(PetWindow::BOOT_LOOK_MS - 100);
  EXPECT_FALSE(booted);
  EXPECT_FALSE(pet->look().sheet);
  loop.advance(200);
  ASSERT_TRUE(booted) << "started with the template's frames";
  ASSERT_TRUE(pet->look().sheet);
  const qint64 templateKey = pet->look().sheet->img.cacheKey();
  ASSERT_TRUE(account.pet()) << "the account's record is kept";
  // The account's look, when it comes, replaces them.
  release(sheet);
  // Released, the sheet arrives within 50 ms; a different cacheKey shows the image was replaced
  // rather than changed in place.
  loop.advance(50);
  EXPECT_NE(pet->look().sheet->img.cacheKey(), templateKey);
  EXPECT_EQ(pet->look().sheet->img.width(), 64 * 20);
  EXPECT_EQ(pet->look().appearance, "a1");
}

TEST_F(PetSyncTest, RefusedSheetsKeepTheLookInUse) {
  boot();
  const qint64 shown = pet->look().sheet->img.cacheKey();
  struct Case {
    const char* name;
    QString url;
    QByteArray bytes;
  };
  const std::vector<Case> cases = {
      {"outside the image hosts", "https://evil.example/pets/x/sheet.png", pngOf(64 * 20, 56)},
      {"plain http", "http://img.kivomi.example/pets/x/sheet.png", pngOf(64 * 20, 56)},
      {"not a picture", "https://img.kivomi.example/pets/x/a.png", QByteArray("<html>nope")},
      {"wrong size", "https://img.kivomi.example/pets/x/b.png", pngOf(333, 91)},
      {"nothing served", "https://img.kivomi.example/pets/x/c.png", QByteArray()},
  };
  int version = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "nothing served" case adds no bytes, so the fake host has no picture at that URL.
    if (!c.bytes.isEmpty()) pictures[c.url] = c.bytes;
    QJsonObject look = lookOf("tuanzi");
    look["url"] = c.url;
    // Each case gets a new appearance version, "a2" through "a6", so loadPet sees a new look every
    // time rather than the one already loaded.
    const QString v = QStringLiteral("a%1").arg(version++);
    petData = QJsonObject{{"appearance_version", v}, {"pet", petJson("tuanzi", v, false, look)}};
    sync->loadPet();
    loop.advance(50);
    ASSERT_TRUE(pet->look().sheet);
    // The same cacheKey as at boot shows the refused sheet never replaced the image in use.
    EXPECT_EQ(pet->look().sheet->img.cacheKey(), shown);
    EXPECT_EQ(account.pet()->appearance_version, v);  // name and state still follow the service
  }
}

TEST_F(PetSyncTest, SyncSkipsWithoutARequest) {
  boot();
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"screen locked", [&] { bridge.answer("screen_locked", true); }},
      {"screen check fails", [&] { bridge.refuse("screen_locked", "no"); }},
      {"unbound", [&] { PetAccountProbe::setBound(account, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const size_t before = syncRequests();
    // Thirty minutes spans many intervals, so a skipped sync that still sent a request would show
    // up here.
    loop.advance(30 * 60 * 1000);  // however long it lasts
    EXPECT_EQ(syncRequests(), before);
    EXPECT_FALSE(sync->syncing());
    // Restores the screen and the binding so the next case starts from a sync that would run.
    bridge.answer("screen_locked", false);
    PetAccountProbe::setBound(account, true);
  }
  // The schedule kept rearming through every skip, so the next interval sends again.
  loop.advance(10000);  // the chain went on all along
  EXPECT_GT(syncRequests(), 1u);
}

TEST_F(PetSyncTest, FullSyncAtStartAndThenEveryTwoMinutes) {
  // The cursor 7 and the "fp1" fingerprint of this answer are what the next, incremental, sync
  // must send back.
  syncData = changed({{"cursor", 7}});
  boot();
  EXPECT_EQ(lastSyncQuery().queryItemValue("v"), "");
  loop.advance(10000);
  EXPECT_EQ(lastSyncQuery().queryItemValue("v"), "fp1");
  EXPECT_EQ(lastSyncQuery().queryItemValue("cursor"), "7");
  loop.advance(110000);  // 120 s since the full one: not yet more than 120 s
  EXPECT_EQ(lastSyncQuery().queryItemValue("v"), "fp1");
  // Now 130 s after the boot's full sync, more than 120 s, so this sync is full again.
  loop.advance(10000);
  EXPECT_EQ(lastSyncQuery().queryItemValue("v"), "");
  // wantFullSync makes the next sync full whatever the time since the last full one.
  sync->wantFullSync();
  loop.advance(10000);
  EXPECT_EQ(lastSyncQuery().queryItemValue("v"), "");
}

TEST_F(PetSyncTest, PresentFlagFollowsIdleQuietAndSleep) {
  boot();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QString present;
  };
  const std::vector<Case> cases = {
      {"active user", [] {}, "1"},
      {"idle two minutes", [&] { bridge.answer("user_idle_seconds", 120); }, "0"},
      {"idle unreadable", [&] { bridge.refuse("user_idle_seconds", "x"); }, "0"},
      {"do-not-disturb", [&] { sleep->setDnd(double(loop.wallMs() + 3600000)); }, "0"},
      {"asleep", [&] { pet->sleep(); }, "0"},
      {"in the hand", [&] { pet->setPressed(true), pet->pickUp(); }, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an active user (idle 5 s) with do-not-disturb off; only its own
    // arrangement changes the flag. In the last case the pet is held in the hand and the flag is
    // "1" again.
    bridge.answer("user_idle_seconds", 5);
    sleep->setDnd(0);
    c.arrange();
    runSync();
    EXPECT_EQ(lastSyncQuery().queryItemValue("present"), c.present);
  }
}

TEST_F(PetSyncTest, UnchangedAnswerLeavesEverythingAsItWas) {
  syncData = changed({{"cursor", 3},
                      {"acursor", 4},
                      {"vcursor", 5},
                      {"notices", QJsonArray{noticeJson("n1", 1)}}});
  boot();
  const auto before = sync->cursors();
  const int unread = notices->unread();
  const QString name = account.pet()->name;
  const size_t trays = bridge.callsOf("tray_update").size();
  const size_t logs = bridge.callsOf("debug_log").size();
  const qint64 repaints = pet->repaints();
  // None of these answers is an object with changed true: changed false with a cursor of 99, an
  // array, a string and null. The checks below show that none of them moves a cursor, changes the
  // notices or the name, pushes the tray, logs or repaints.
  for (const QJsonValue& answer :
       {QJsonValue(QJsonObject{{"changed", false}, {"cursor", 99}}), QJsonValue(QJsonArray{1}),
        QJsonValue("changed"), QJsonValue()}) {
    syncData = answer;
    runSync();
  }
  EXPECT_EQ(sync->cursors().cursor, before.cursor);
  EXPECT_EQ(sync->cursors().v, before.v);
  EXPECT_EQ(notices->unread(), unread);
  EXPECT_EQ(account.pet()->name, name);
  EXPECT_EQ(bridge.callsOf("tray_update").size(), trays);
  EXPECT_EQ(bridge.callsOf("debug_log").size(), logs);
  EXPECT_EQ(pet->repaints(), repaints);
}

// A changed answer without its fingerprint is not an answer of the service's shape: it
// changes nothing. Entries without an id are no entries: they never bubble.
TEST_F(PetSyncTest, WrongShapedChangedAnswersChangeNothing) {
  syncData = changed(
      {{"v", "fp1"}, {"cursor", 3}, {"acursor", 4}, {"notices", QJsonArray{noticeJson("n1", 1)}}});
  boot();
  const auto before = sync->cursors();
  const QString name = account.pet()->name;
  bubbles.log.clear();
  // The three answers are built directly, not through changed(): a numeric `v`, no `v` at all, and
  // an empty `v`. Each also carries cursors, notices, closed ids or a new name, and none of it is
  // applied.
  for (const QJsonObject& answer :
       {QJsonObject{{"changed", true},
                    {"v", 7},
                    {"cursor", 9},
                    {"notices", QJsonArray{noticeJson("n2", 1)}},
                    {"closed", QJsonArray{"n1-m"}},
                    {"pet", QJsonObject{{"name", "别的名字"}}}},
        QJsonObject{{"changed", true}, {"cursor", 9}, {"notices", QJsonArray{noticeJson("n3", 1)}}},
        QJsonObject{{"changed", true}, {"v", ""}, {"notices", QJsonArray{noticeJson("n4", 1)}}}}) {
    syncData = answer;
    runSync();
  }
  EXPECT_EQ(sync->cursors().v, before.v);
  EXPECT_EQ(sync->cursors().cursor, before.cursor);
  EXPECT_EQ(notices->unread(), 1);
  EXPECT_EQ(account.pet()->name, name);
  EXPECT_TRUE(bubbles.log.empty());

  // A properly fingerprinted answer whose notices are a number, a string, an empty object, an
  // object with an empty id and one with no id: none is counted, so unread stays at the boot's
  // single entry.
  syncData = changed({{"v", "fp2"},
                      {"notices", QJsonArray{1, "n5", QJsonObject{}, QJsonObject{{"id", ""}},
                                             QJsonObject{{"text", "没有编号"}}}}});
  runSync();
  EXPECT_EQ(notices->unread(), 1);
  for (const QString& shown : bubbles.log)
    EXPECT_FALSE(shown.startsWith("bubble")) << shown.toStdString();
}

TEST_F(PetSyncTest, FailedSyncChangesNothingAndKeepsTheInterval) {
  syncData = changed({{"cursor", 3}});
  boot();
  // Resetting syncData makes every sync fail.
  syncData.reset();
  const size_t before = syncRequests();
  // At the default 10 s interval, 30 s gives three requests: a failure does not stretch the
  // interval, and the cursor keeps the last good value, 3.
  loop.advance(30000);
  EXPECT_EQ(syncRequests(), before + 3);
  EXPECT_EQ(sync->cursors().cursor, 3);
}

TEST_F(PetSyncTest, VisitorsWalkInFromTheSecondSyncTripAndGuestsAreHandedOn) {
  std::vector<size_t> visits;
  std::vector<std::optional<QString>> trips;
  int guests = 0;
  QObject::connect(sync.get(), &PetSync::visitorsArrived,
                   [&](const std::vector<VisitRecord>& v) { visits.push_back(v.size()); });
  QObject::connect(sync.get(), &PetSync::tripChanged, [&](const std::optional<TripState>& t) {
    trips.push_back(t ? std::optional<QString>(t->state) : std::nullopt);
  });
  QObject::connect(sync.get(), &PetSync::guestsArrived,
                   [&](const std::vector<TripGuest>& g) { guests += int(g.size()); });
  const QJsonArray two{QJsonObject{{"kind", "home"}}, QJsonObject{{"kind", "trip"}}};
  syncData = changed({{"vcursor", 10}, {"visitors", two}});
  boot();
  // The first sync only records vcursor 10 and walks in no one; the second sync's two visitors
  // arrive as one batch.
  EXPECT_TRUE(visits.empty());  // the first sync only records the cursor
  EXPECT_EQ(sync->cursors().vcursor, 10);
  syncData =
      changed({{"vcursor", 12}, {"visitors", two}, {"trip", QJsonObject{{"state", "away"}}}});
  runSync();
  EXPECT_EQ(visits, std::vector<size_t>{2});
  // A null trip reports "no trip", whereas an answer with no trip member reports nothing; the one
  // empty guest object still counts as a guest.
  syncData = changed({{"trip", QJsonValue::Null}, {"guests", QJsonArray{QJsonObject{}}}});
  runSync();
  syncData = changed({});
  runSync();
  ASSERT_EQ(trips.size(), 2u);  // no member: the trip is left alone
  EXPECT_EQ(trips[0], QString("away"));
  EXPECT_EQ(trips[1], std::nullopt);
  EXPECT_EQ(guests, 1);
}

TEST_F(PetSyncTest, PetAnswerUpdatesFieldsAndReloadsOnlyANewLook) {
  boot();
  const size_t petReads = requests("pet");
  const int fetched = fetches;
  // An answer with the appearance version already in use updates the name, sleep and status
  // without a new pet read or any picture fetch.
  syncData = changed({{"pet", QJsonObject{{"name", "团子"},
                                          {"sleeping", true},
                                          {"status_text", "困了"},
                                          {"appearance_version", "a1"}}}});
  runSync();
  EXPECT_EQ(account.pet()->name, "团子");
  EXPECT_EQ(s().mode, PetMode::sleep);  // followed the service
  EXPECT_EQ(requests("pet"), petReads);
  EXPECT_EQ(fetches, fetched);
  EXPECT_EQ(lastTray().value("info").toObject().value("status").toString(), "困了");
  // A new appearance version costs exactly one pet read and loads that look.
  petData = QJsonObject{{"appearance_version", "a2"}, {"pet", petJson("mochi", "a2", true)}};
  syncData = changed({{"pet", QJsonObject{{"appearance_version", "a2"}}}});
  runSync();
  EXPECT_EQ(requests("pet"), petReads + 1);
  EXPECT_EQ(pet->look().appearance, "a2");
  EXPECT_EQ(pet->look().sheet->img.width(), 64 * 20);
}

TEST_F(PetSyncTest, NoticesBubbleOrWaitAndTheTrayCountsEntries) {
  boot();
  // Two fresh entries make a single bubble, logged as "bubble 2", and the tray counts entries, not
  // their numbers.
  syncData = changed({{"notices", QJsonArray{noticeJson("n1", 2), noticeJson("n2", 3)}}});
  bubbles.log.clear();
  runSync();
  EXPECT_EQ(bubbles.log, std::vector<QString>{"bubble 2"});
  EXPECT_EQ(lastTray().value("info").toObject().value("unread").toInt(), 2);
  EXPECT_TRUE(prefs.text(Pref::Seen).value_or("").contains("n1"));
  EXPECT_TRUE(logged("notices fresh=2 held=0 open=2 quiet=false"));
  EXPECT_TRUE(logged("sync force=false changed=true sleeping=false mode=idle"));
  // Asleep: the entry waits behind the badge, and waking releases it as one bubble.
  sleep->setDnd(double(loop.wallMs() + 3600000));
  syncData = changed({{"notices", QJsonArray{noticeJson("n3", 1)}}});
  bubbles.log.clear();
  runSync();
  EXPECT_EQ(bubbles.log, std::vector<QString>{"badge"});
  // Closing the item ids of the first two entries leaves only the waiting one, so no hide comes
  // even with a small bubble up.
  syncData = changed({{"closed", QJsonArray{"n1-m", "n2-m"}}});
  bubbles.log.clear();
  bubbles.small = true;
  runSync();
  EXPECT_EQ(lastTray().value("info").toObject().value("unread").toInt(), 1);
  EXPECT_EQ(bubbles.countOf("hide"), 0);  // one entry still waits
  // Ending do-not-disturb wakes the pet and releases the waiting entry as one bubble at once,
  // without another sync.
  sleep->setDnd(0);
  EXPECT_EQ(bubbles.log.back(), "bubble 1");
  EXPECT_EQ(s().mode, PetMode::idle);
  // All closed with a small bubble up: it goes.
  syncData = changed({{"closed", QJsonArray{"n3-m"}}});
  bubbles.small = true;
  runSync();
  EXPECT_EQ(bubbles.log.back(), "hide");
}

TEST_F(PetSyncTest, NeedSeamRunsOnlyWhenNothingBubbled) {
  int needs = 0;
  QObject::connect(sync.get(), &PetSync::nothingBubbled, [&] { ++needs; });
  boot();
  syncData = changed({{"notices", QJsonArray{noticeJson("n1", 1)}}});
  runSync();
  EXPECT_EQ(needs, 0);
  // A changed answer with a new fingerprint but no notices bubbles nothing, so nothingBubbled
  // fires once.
  syncData = changed({{"v", "fp2"}});
  runSync();
  EXPECT_EQ(needs, 1);
}

TEST_F(PetSyncTest, ScheduleWaitsByQuietAndSessionIntervals) {
  struct Case {
    const char* name;
    std::optional<QJsonValue> session;
    bool quiet;
    qint64 wait;
  };
  // Intervals are given in seconds and waited in milliseconds: 10 s by default, 60 s when quiet,
  // or the session's values. They are kept between 2000 and 3600000 ms: 0.001 s waits 2000 ms, 2.5
  // s keeps its fraction as 2500 ms, and a year waits 3600000 ms.
  const std::vector<Case> cases = {
      {"defaults", std::nullopt, false, 10000},
      {"defaults when quiet", std::nullopt, true, 60000},
      {"session", QJsonObject{{"poll_seconds", 20}, {"idle_poll_seconds", 45}}, false, 20000},
      {"session when quiet", QJsonObject{{"poll_seconds", 20}, {"idle_poll_seconds", 45}}, true,
       45000},
      // Wild values from the service stay within 2 s and an hour.
      {"a millisecond", QJsonObject{{"poll_seconds", 0.001}}, false, 2000},
      {"two and a half seconds", QJsonObject{{"poll_seconds", 2.5}}, false, 2500},
      {"a year when quiet", QJsonObject{{"idle_poll_seconds", 31536000}}, true, 3600000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sessionData = c.session;
    sync->loadSession();
    loop.advance(50);
    // A DndUntil a day ahead makes the pet quiet; zero turns it off.
    prefs.setMillis(Pref::DndUntil, c.quiet ? double(loop.wallMs() + 86400000) : 0);
    sync->schedule();
    const size_t before = syncRequests();
    // One millisecond short of the wait, nothing has been sent; at the wait plus 50 ms for the
    // answers, exactly one request has gone out.
    loop.advance(c.wait - 1);
    EXPECT_EQ(syncRequests(), before);
    loop.advance(1);
    loop.advance(50);
    EXPECT_EQ(syncRequests(), before + 1);
  }
}

TEST_F(PetSyncTest, SleepFollowsServiceAndDoNotDisturb) {
  boot();
  ASSERT_EQ(s().mode, PetMode::idle);
  // The pet data agrees with the sleeping answer, in case the pet is read again.
  petData = QJsonObject{{"appearance_version", "a1"}, {"pet", petJson("tuanzi", "a1", true)}};
  syncData = changed({{"pet", QJsonObject{{"sleeping", true}}}});
  runSync();
  EXPECT_EQ(s().mode, PetMode::sleep);
  // Ending do-not-disturb while the service says asleep keeps it asleep.
  sleep->setDnd(0);
  EXPECT_EQ(s().mode, PetMode::sleep);
  // The service wakes it, unless do-not-disturb runs.
  sleep->setDnd(double(loop.wallMs() + 3600000));
  syncData = changed({{"pet", QJsonObject{{"sleeping", false}}}});
  runSync();
  EXPECT_EQ(s().mode, PetMode::sleep);
  sleep->setDnd(0);
  EXPECT_EQ(s().mode, PetMode::idle);
  EXPECT_EQ(lastTray().value("info").toObject().value("dnd_until").toDouble(), 0);
  // Held in the hand: the service's sleep waits.
  syncData = changed({{"pet", QJsonObject{{"sleeping", true}}}});
  // Held in the hand, the service's sleep does not take the pet out of the hand.
  pet->setPressed(true);
  ASSERT_TRUE(pet->pickUp());
  runSync();
  EXPECT_EQ(s().mode, PetMode::held);
}

TEST_F(PetSyncTest, DndTrayIds) {
  boot();
  // Builds a wall time in local time on a fixed day, dayOffset days later.
  const auto at = [](int h, int m, int dayOffset = 0) {
    return QDateTime(QDate(2026, 12, 14).addDays(dayOffset), QTime(h, m)).toMSecsSinceEpoch();
  };
  struct Case {
    const char* id;
    qint64 now;
    qint64 until;
  };
  // dnd-morning lasts until the next 8:00: from 7:30 until 8:00 the same day, but from 8:00
  // exactly or from 23:59 until 8:00 the next day. dnd-1h ends one hour from now, and dnd-off sets
  // 0 and wakes the pet.
  const std::vector<Case> cases = {
      {"dnd-morning", at(7, 30), at(8, 0)},
      {"dnd-morning", at(8, 0), at(8, 0, 1)},
      {"dnd-morning", at(23, 59), at(8, 0, 1)},
      {"dnd-1h", at(13, 0), at(14, 0)},
      {"dnd-off", at(13, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    loop.setWall(c.now);
    bubbles.log.clear();
    bridge.events.clear();
    bridge.emitEvent("tray", QString(c.id));
    loop.flush();
    EXPECT_EQ(prefs.millis(Pref::DndUntil), double(c.until));
    EXPECT_EQ(s().mode, c.until ? PetMode::sleep : PetMode::idle);
    EXPECT_EQ(lastTray().value("info").toObject().value("dnd_until").toDouble(), double(c.until));
    // Entering do-not-disturb first hides any bubble.
    if (c.until) EXPECT_EQ(bubbles.log.front(), "hide");
  }
}

TEST_F(PetSyncTest, OtherTrayIds) {
  int updateCards = 0;
  QObject::connect(tray.get(), &PetTray::updateCardAsked, [&] { ++updateCards; });
  boot();
  bridge.emitEvent("tray", "notices");
  bridge.emitEvent("tray", "update-card");
  // The pet window's parts leave quit alone, so the notices card is still the last bubble shown.
  bridge.emitEvent("tray", "quit");  // not the pet window's
  loop.flush();
  EXPECT_EQ(bubbles.log.back(), "card");
  EXPECT_EQ(updateCards, 1);
  pet->standAt(100);
  // home-screen moves the pet from x 100 to the centre of the 1920-wide work area, (1920 -
  // clientW) / 2, standing on the floor.
  bridge.emitEvent("tray", "home-screen");
  loop.advance(50);
  EXPECT_DOUBLE_EQ(s().winX, (1920 - pet->clientW()) / 2);
  EXPECT_DOUBLE_EQ(s().winY, pet->floorY());
}

// A look whose sheet failed is not recorded as the one in use: the next sync that carries the
// pet loads it again, without a restart.
TEST_F(PetSyncTest, ASheetThatFailedIsTriedAgainByTheNextSyncCarryingThePet) {
  bridge.answer("token_get", QJsonValue());
  boot();
  ASSERT_EQ(pet->look().appearance, "template");
  const QString sheet = "https://img.kivomi.example/pets/tuanzi/sheet.png";
  const QByteArray bytes = pictures.at(sheet);
  pictures.erase(sheet);  // the picture host fails once
  // Binding mid-run with the sheet missing from the host: the pet record loads, but the look stays
  // the template with the template's frame lists.
  bridge.answer("token_get", QString(64, 'a'));
  bridge.emitEvent("desktop-bound");
  loop.advance(50);
  ASSERT_TRUE(account.pet());
  EXPECT_TRUE(logged("sheet load failed: pet"));
  EXPECT_EQ(pet->look().appearance, "template");
  EXPECT_EQ(pet->look().actions, TEMPLATE_ACTIONS);
  pictures[sheet] = bytes;
  // The same version "a1" that failed before now loads, because a look whose sheet failed is not
  // taken as the one in use.
  syncData = changed({{"pet", QJsonObject{{"appearance_version", "a1"}}}});
  runSync();
  EXPECT_EQ(pet->look().appearance, "a1");
  ASSERT_TRUE(pet->look().sheet);
  EXPECT_EQ(pet->look().sheet->img.width(), 64 * 20);
  EXPECT_EQ(pet->look().actions,
            (engine::ActionTable{{"idle", {0, 1, 2, 3}}, {"sleep", {18, 19}}}));
}

// A new size loads the look in use again with its own frame lists, also while the pet's record
// already names a newer look whose sheet has not come.
TEST_F(PetSyncTest, ASizeChangeReloadsTheLookInUseWithItsOwnFrameLists) {
  boot();
  ASSERT_EQ(pet->look().appearance, "a1");
  const engine::ActionTable own = pet->look().actions;
  const qint64 ownSheet = pet->look().sheet->img.cacheKey();
  QJsonObject mochi = lookOf("mochi");
  mochi["manifest"] =
      QJsonObject{{"actions", QJsonObject{{"idle", QJsonArray{5, 6}}, {"walk", QJsonArray{7, 8}}}}};
  const QString mochiSheet = mochi["url"].toString();
  const QByteArray bytes = pictures.at(mochiSheet);
  // The new look "a2" fails its sheet, so the record turns to "mochi" while the look in use stays
  // "a1".
  pictures.erase(mochiSheet);  // the new look's sheet fails
  petData =
      QJsonObject{{"appearance_version", "a2"}, {"pet", petJson("mochi", "a2", false, mochi)}};
  syncData = changed({{"pet", QJsonObject{{"appearance_version", "a2"}}}});
  runSync();
  ASSERT_EQ(account.pet()->name, "mochi");  // the record follows the service
  EXPECT_EQ(pet->look().appearance, "a1");
  pictures[mochiSheet] = bytes;
  const qint64 key = pet->actor().lookKey();
  // The size change reloads "a1" (a new lookKey) with the same sheet image and a1's own frame
  // lists, not mochi's, although the record names mochi.
  prefs.set(Pref::Size, "large");
  bridge.emitEvent("tray", "size");
  loop.advance(50);
  EXPECT_NE(pet->actor().lookKey(), key) << "loaded again";
  EXPECT_EQ(pet->look().sheet->img.cacheKey(), ownSheet);
  EXPECT_EQ(pet->look().actions, own);
  // The next sync carrying the pet brings the new look: sheet and frame lists together.
  syncData = changed({{"v", "fp2"}, {"pet", QJsonObject{{"appearance_version", "a2"}}}});
  runSync();
  EXPECT_EQ(pet->look().appearance, "a2");
  EXPECT_NE(pet->look().sheet->img.cacheKey(), ownSheet);
  EXPECT_EQ(pet->look().actions, (engine::ActionTable{{"idle", {5, 6}}, {"walk", {7, 8}}}));
}

TEST_F(PetSyncTest, BindHintRepeatsEveryTwentyMinutesWhileUnbound) {
  constexpr qint64 kTwentyMinutes = 20 * 60 * 1000;
  bridge.answer("token_get", QJsonValue());
  boot();
  EXPECT_EQ(bubbles.countOf("bind"), 1);
  // The hint shows at boot and again every 20 minutes.
  loop.advance(kTwentyMinutes);
  EXPECT_EQ(bubbles.countOf("bind"), 2);
  pet->sleep();  // skipped while asleep, but the repetition goes on
  loop.advance(kTwentyMinutes);
  EXPECT_EQ(bubbles.countOf("bind"), 2);
  pet->wake();
  loop.advance(kTwentyMinutes);
  EXPECT_EQ(bubbles.countOf("bind"), 3);
  // Bound meanwhile: the next turn ends it.
  bridge.answer("token_get", QString(64, 'a'));
  // Binding in between does not stop the timer at once; its next turn finds the pet bound, shows
  // nothing and stops repeating.
  bridge.emitEvent("desktop-bound");
  loop.advance(50);
  loop.advance(kTwentyMinutes);
  EXPECT_EQ(bubbles.countOf("bind"), 3);
  EXPECT_FALSE(sync->bindHintRunning());
  // Starting again replaces the repetition instead of adding one; from its start the hint
  // comes back after exactly twenty minutes, and again twenty minutes later.
  PetAccountProbe::setBound(account, false);
  // The second call replaces the first, so exactly one hint arrives per 20 minutes, counted from
  // the call: none 1 ms short, one exactly at 20 minutes.
  sync->scheduleBindHint();
  sync->scheduleBindHint();
  loop.advance(kTwentyMinutes - 1);
  EXPECT_EQ(bubbles.countOf("bind"), 3);
  loop.advance(1);
  EXPECT_EQ(bubbles.countOf("bind"), 4);
  loop.advance(kTwentyMinutes - 1);
  EXPECT_EQ(bubbles.countOf("bind"), 4);
  loop.advance(1);
  EXPECT_EQ(bubbles.countOf("bind"), 5);
  EXPECT_EQ(bubbles.log.back(), "bind 我是临时来陪你的柴柴 去绑定");
}

TEST_F(PetSyncTest, RevocationEmptiesListsKeepsSeenAndBindingResetsCursors) {
  syncData = changed({{"cursor", 5}, {"vcursor", 6}, {"notices", QJsonArray{noticeJson("n1", 1)}}});
  boot();
  ASSERT_EQ(notices->unread(), 1);
  int dropped = 0;
  QObject::connect(sync.get(), &PetSync::boundAnew, [&] { ++dropped; });
  // With the token gone, the revocation event unbinds the pet, empties the unread list but keeps
  // the seen list, shows the re-bind hint, restarts the repeating hint and sends the template look
  // and an unbound state to the tray.
  bridge.answer("token_get", QJsonValue());
  bridge.emitEvent("desktop-session-revoked", QJsonObject{{"reason", "unbound"}});
  loop.advance(50);
  EXPECT_FALSE(account.bound());
  EXPECT_FALSE(account.session());
  EXPECT_FALSE(account.pet());
  EXPECT_EQ(pet->look().appearance, "template");
  EXPECT_EQ(notices->unread(), 0);
  EXPECT_FALSE(notices->queue().seen.isEmpty());
  EXPECT_EQ(bubbles.log.back(), "hint 0 已解除绑定，点我重新扫码");
  EXPECT_TRUE(sync->bindHintRunning());
  EXPECT_FALSE(lastTray().value("info").toObject().value("bound").toBool());
  // Cursors keep their values while unbound and are cleared only when a new binding arrives.
  EXPECT_EQ(sync->cursors().cursor, 5);  // left until a new binding
  const size_t before = syncRequests();
  loop.advance(60000);
  EXPECT_EQ(syncRequests(), before);  // unbound: no syncs
  // Rebinding the same account: cursors from scratch, the seen entry does not bubble again.
  bridge.answer("token_get", QString(64, 'a'));
  bubbles.log.clear();
  // Rebinding emits boundAnew once and resets every cursor to 0; the next sync, 10050 ms later,
  // sends cursor 0, and n1 does not bubble again because it is still on the seen list.
  bridge.emitEvent("desktop-bound");
  loop.advance(50);
  EXPECT_EQ(dropped, 1);
  EXPECT_TRUE(account.bound());
  EXPECT_EQ(sync->cursors().cursor, 0);
  EXPECT_EQ(sync->cursors().vcursor, 0);
  loop.advance(10050);
  EXPECT_EQ(lastSyncQuery().queryItemValue("cursor"), "0");
  EXPECT_EQ(bubbles.countOf("bubble"), 0);
}

TEST_F(PetSyncTest, SyncsDoNotOverlap) {
  boot();
  bridge.clear();
  // The first call starts a sync; the next two come while it runs and are dropped.
  sync->syncOnce();
  sync->syncOnce();
  int ended = 0;
  sync->syncOnce([&] { ++ended; });
  EXPECT_EQ(ended, 1);  // dropped at once, its caller still told
  loop.advance(50);
  // Only one screen check ran, so only the first sync got past its start.
  EXPECT_EQ(bridge.callsOf("screen_locked").size(), 1u);
}

TEST_F(PetSyncTest, NoTokenInTheLog) {
  // A 64-character rotated token arrives in a sync answer; neither it nor a 64-character 'a'
  // string may appear in any debug_log line written over 30 s of syncs.
  syncData = changed({{"rotate_token", QString(64, 'b')}});
  boot();
  loop.advance(30000);
  for (const auto& c : bridge.callsOf("debug_log")) {
    EXPECT_FALSE(c.args.value("line").toString().contains(QString(64, 'a')));
    EXPECT_FALSE(c.args.value("line").toString().contains(QString(64, 'b')));
  }
}

// The settings window tells every window that the device's preferences changed: the session
// is read again and its intervals and quiet hours count from then on.
TEST_F(PetSyncTest, SettingsChangedReadsTheSessionAgain) {
  // The wall clock is set to 13:00, outside any quiet hours at boot.
  loop.setWall(QDateTime(QDate(2026, 12, 14), QTime(13, 0)).toMSecsSinceEpoch());
  boot();
  ASSERT_EQ(account.session()->poll_seconds, 10);
  ASSERT_FALSE(pet->quietNow());
  const size_t reads = requests("session"), trays = bridge.callsOf("tray_update").size();
  sessionData = QJsonObject{
      {"poll_seconds", 30},
      {"idle_poll_seconds", 90},
      {"device", QJsonObject{{"prefs", QJsonObject{{"quiet", QJsonObject{{"enabled", true},
                                                                         {"start", "12:00"},
                                                                         {"end", "14:00"}}}}}}}};
  bubbles.log.clear();
  // The settings event reads the session again: the new intervals apply, quiet hours from 12:00 to
  // 14:00 take effect, the tray is pushed and the open bubble is hidden.
  bridge.emitEvent("desktop-settings-changed");
  loop.advance(50);
  EXPECT_EQ(requests("session"), reads + 1);
  ASSERT_TRUE(account.session());
  EXPECT_EQ(account.session()->poll_seconds, 30);
  EXPECT_EQ(account.session()->idle_poll_seconds, 90);
  EXPECT_TRUE(account.bound());
  EXPECT_TRUE(pet->quietNow()) << "13:00 lies in the new quiet hours";
  EXPECT_GT(bridge.callsOf("tray_update").size(), trays);
  EXPECT_EQ(bubbles.log, std::vector<QString>{"hide"});
  // A notice now waits behind the badge instead of bubbling, and the wait is the quiet one.
  syncData = changed({{"notices", QJsonArray{noticeJson("n1", 1)}}});
  bubbles.log.clear();
  // Now quiet, the wait is the session's 90 s idle interval: nothing at 89999 ms, one request at
  // 90000 ms, and its notice is held behind the badge.
  sync->schedule();
  const size_t before = syncRequests();
  loop.advance(89999);
  EXPECT_EQ(syncRequests(), before);
  loop.advance(1);
  EXPECT_EQ(syncRequests(), before + 1);
  EXPECT_EQ(bubbles.log, std::vector<QString>{"badge"});
  EXPECT_EQ(notices->queue().held.size(), 1u);
}

// A new window knows what an earlier one had shown: the seen list stored under
// kv-desktop-seen is read when the window starts.
TEST_F(PetSyncTest, TheStoredSeenListIsReadAtStart) {
  const struct {
    const char* name;
    QString stored;
    QString bubbled;  // what the first sync shows
  } cases[] = {
      {"n1 seen with its count", R"(["old:1","n1:2"])", "bubble 1"},
      {"n1 seen with a smaller count", R"(["n1:1"])", "bubble 2"},
      {"nothing stored", QString(), "bubble 2"},
      {"not a list", "{n1:2", "bubble 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored.isNull()) {
      prefs.remove(Pref::Seen);
    } else {
      prefs.set(Pref::Seen, c.stored);
    }
    // The tray, sync and sleep parts hold references to the notices and to each other, so they are
    // destroyed before the notices are replaced and rebuilt in dependency order.
    tray.reset();
    sync.reset();
    sleep.reset();
    notices = std::make_unique<PetNotices>(prefs);
    sleep = std::make_unique<PetSleep>(*pet, *notices, bubbles);
    sync = std::make_unique<PetSync>(*pet, account, *api, *notices, bubbles, *sleep);
    tray = std::make_unique<PetTray>(*pet, *notices, *sleep, bubbles);
    // attach and a fresh session read run before the sync, as in a new window's start.
    sync->attach();
    sync->loadSession();
    loop.advance(50);
    syncData = changed({{"notices", QJsonArray{noticeJson("n1", 2), noticeJson("n2", 1)}}});
    bubbles.log.clear();
    runSync();
    EXPECT_EQ(bubbles.log, std::vector<QString>{c.bubbled});
    EXPECT_EQ(notices->unread(), 2) << "a seen entry is back on the list all the same";
  }
}

// Each sync tells the service which items are still on the desktop: the open entries' ids,
// then the held ones', each id once, at most 40.
TEST_F(PetSyncTest, TheSyncSendsTheOpenItemIds) {
  // Builds a notice whose item ids are `ids`.
  const auto item = [](const QString& id, const QStringList& ids) {
    QJsonObject o = noticeJson(id, 1);
    o["ids"] = QJsonArray::fromStringList(ids);
    return o;
  };
  // Takes the `open` parameter from the last sync request's path, up to the next '&'; commas
  // appear encoded as %2C.
  const auto sentOpen = [this] {
    QString path;
    for (const auto& c : bridge.callsOf("api_call"))
      if (c.args.value("path").toString().startsWith("/api/desktopPet/sync"))
        path = c.args.value("path").toString();
    return path.section("&open=", 1).section('&', 0, 0);
  };
  boot();
  EXPECT_EQ(sentOpen(), "");
  syncData = changed({{"notices", QJsonArray{item("a", {"a1", "a2"}), item("b", {"b1", "a2"})}}});
  runSync();
  sleep->setDnd(double(loop.wallMs() + 3600000));  // quiet: the next entry is held
  syncData = changed({{"notices", QJsonArray{item("c", {"c1"})}}});
  runSync();
  ASSERT_EQ(notices->queue().held.size(), 1u);
  syncData = changed({{"closed", QJsonArray{"a1"}}});
  runSync();
  // Open entries' ids first, then the held entry's: a1, a2 and b1 with the repeated a2 sent once,
  // then c1. a1 is still listed because this request went out before the answer that closes it.
  EXPECT_EQ(sentOpen(), "a1%2Ca2%2Cb1%2Cc1");
  runSync();
  // The closed entry a is dropped; a2 stays because entry b also lists it.
  EXPECT_EQ(sentOpen(), "b1%2Ca2%2Cc1") << "a closed entry is no longer asked about";

  QJsonArray many;
  // 45 more entries, one id each, push the list past the 40-id limit.
  for (int i = 0; i < 45; ++i) many.append(item(QString("m%1").arg(i), {QString("m%1").arg(i)}));
  sleep->setDnd(0);
  syncData = changed({{"notices", many}});
  runSync();
  syncData = changed({});
  runSync();
  const QStringList ids = sentOpen().split("%2C");
  ASSERT_EQ(ids.size(), 40);
  // 3 earlier ids plus m0 to m36 make 40, so m37 to m44 are left out.
  EXPECT_EQ(ids.mid(0, 4), QStringList({"b1", "a2", "c1", "m0"}));  // c was released on waking
  EXPECT_EQ(ids.back(), "m36");
}

}  // namespace
