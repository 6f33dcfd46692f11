// The soak benchmark's driver (scripts/bench-soak.sh runs it on a throw-away desktop, with
// the stand-in service running and the program bound once). It starts the bound program and
// for MINUTES lives a busy person's half hour with it: a notice every 30 s (read on the phone
// 12 s later), a chat every 2 minutes answered with a quick phrase by mouse, a look change
// every 10 minutes (alternating sheets and outfits); a friend's visit every 8 minutes (every
// fourth one two friends at once, every third visitor without a pet), watched walking in and
// out on screen; and a trip every hour, started from the pet's menu and ended on the service,
// watched until the pet is home with its report. KV_SOAK_RATE=N makes all of it N times as
// frequent. Every 30 s it samples the program's memory; it prints start (after a first minute
// with each action once), peak and end.
//
// Usage: kv_soak_driver PROGRAM ORIGIN MINUTES OUT_DIR [XSERVER_PID]
// OUT_DIR receives samples.txt (a line per sample), visits.txt and trips.txt (a line per visit
// and per trip), the program's output and pictures of the last chat round, of the first
// visitors standing, of the first trip and of any failed step.
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "buildconfig.h"
#include "tests/e2e/bound_pet_driver.h"

using namespace kv::e2e;

namespace {

// At the usual rates; KV_SOAK_RATE divides every interval but the sampling's.
constexpr qint64 kSlotMs = 30000;
constexpr int kChatEvery = 4;    // slots: two minutes
constexpr int kLookEvery = 20;   // slots: ten minutes
constexpr int kTripEvery = 120;  // slots: an hour
constexpr int kFirstTrip = 22;   // slot: within the first minutes, so a short run has one
constexpr qint64 kVisitEveryMs = 8 * 60000;
constexpr qint64 kFirstVisitMs = 20000;
constexpr qint64 kTripAwayMs = 120000;  // from the pet gone to the trip's end on the service
const QString kVisitorTitle = QStringLiteral("来访的宠物");
constexpr QSize kVisitorSize(300, 300);
constexpr int kScreenW = 1920;
inline const QColor kMenuItem(0xf7, 0xf6, 0xf2);
constexpr QRect kTripNoteArea(0, 200, 260, 100);  // of the pet window
const QStringList kCategories{"order", "social", "activity", "health"};

// One reading of a process's memory, kB; -1 when it could not be read.
struct Memory {
  qint64 rss = -1;
  qint64 anon = -1;
  qint64 file = -1;  // file-backed and shared: resident minus anonymous
  qint64 heap = -1;  // the [heap] mapping: the main malloc arena
  qint64 threads = -1;
  qint64 cpuTicks = -1;
};

QByteArray readProc(qint64 pid, const char* what) {
  QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(what));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// The number after "name:" on its line of /proc text.
qint64 field(const QByteArray& text, const QByteArray& name) {
  const qsizetype at = text.indexOf("\n" + name + ":");
  const qsizetype start = at < 0 ? (text.startsWith(name + ":") ? 0 : -1) : at + 1;
  if (start < 0) return -1;
  const QByteArray line = text.mid(start + name.size() + 1).split('\n').front().trimmed();
  bool ok = false;
  const qint64 v = line.split(' ').front().toLongLong(&ok);
  return ok ? v : -1;
}

Memory readMemory(qint64 pid) {
  Memory m;
  const QByteArray status = readProc(pid, "status");
  m.rss = field(status, "VmRSS");
  m.threads = field(status, "Threads");
  const QByteArray rollup = readProc(pid, "smaps_rollup");
  const qint64 rss = field(rollup, "Rss");
  m.anon = field(rollup, "Anonymous");
  if (rss >= 0 && m.anon >= 0) m.file = rss - m.anon;
  const QByteArray smaps = readProc(pid, "smaps");
  const qsizetype heap = smaps.indexOf("[heap]");
  if (heap >= 0) m.heap = field(smaps.mid(heap), "Rss");
  // utime and stime, after the command name in parentheses.
  const QByteArray stat = readProc(pid, "stat");
  const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  if (f.size() > 12) m.cpuTicks = f[11].toLongLong() + f[12].toLongLong();
  return m;
}

// What the program's malloc holds, kB: in use by live allocations, and taken from the system
// (arenas and mmapped blocks); -1 when not asked. A leak grows the first; fragmentation and
// arenas kept for threads grow only the second. Read with gdb, which stops the program for a
// moment: only for looking into growth (KV_SOAK_MALLINFO=1), not for the figures themselves.
struct Malloc {
  qint64 used = -1;
  qint64 held = -1;
};

Malloc readMalloc(qint64 pid) {
  const QString out =
      run("gdb",
          {"-p", QString::number(pid), "-batch", "-nx", "-ex", "p (struct mallinfo2) mallinfo2()"},
          60000);
  auto value = [&](const char* name) {
    const auto m = QRegularExpression(QStringLiteral("\\b%1 = (\\d+)").arg(name)).match(out);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
  };
  Malloc r;
  const qint64 arena = value("arena"), mmapped = value("hblkhd"), used = value("uordblks");
  if (arena >= 0 && mmapped >= 0 && used >= 0) {
    r.used = (used + mmapped) / 1024;
    r.held = (arena + mmapped) / 1024;
  }
  return r;
}

// The process running the program file `exe` (a canonical path): `pid` itself or the first
// such descendant; 0 when none.
qint64 findProgram(qint64 pid, const QString& exe) {
  if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == exe) return pid;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    for (const QByteArray& child :
         readProc(pid, qPrintable("task/" + t + "/children")).split(' ')) {
      const qint64 c = child.trimmed().toLongLong();
      if (c <= 0) continue;
      if (const qint64 found = findProgram(c, exe)) return found;
    }
  }
  return 0;
}

struct Sample {
  qint64 atMs = 0;
  Memory mem;
  Malloc heap;
  qint64 xserverRss = -1;
  double cpuPct = 0;
};

double mb(qint64 kb) { return kb / 1024.0; }

class Soak {
 public:
  Soak(QString program, QString origin, int minutes, QString out, qint64 xserver, int rate)
      : program_(std::move(program)),
        minutes_(minutes),
        out_(std::move(out)),
        xserver_(xserver),
        rate_(rate),
        slotMs_(kSlotMs / rate) {
    service_.origin = std::move(origin);
    driver_.shots = out_;
  }

  int run() {
    proc_.setStandardOutputFile(out_ + "/pet-output.txt");
    proc_.setStandardErrorFile(out_ + "/pet-output.txt", QIODevice::Append);
    // KV_SOAK_WRAP runs the program under a tool, e.g. "heaptrack -o FILE".
    QStringList wrap = qEnvironmentVariable("KV_SOAK_WRAP").split(' ', Qt::SkipEmptyParts);
    if (wrap.isEmpty()) {
      proc_.start(program_, {});
    } else {
      const QString tool = wrap.takeFirst();
      proc_.start(tool, wrap << program_);
    }
    if (!proc_.waitForStarted(5000)) return fail("the program did not start");
    clock_.start();
    const QString exe = QFileInfo(program_).canonicalFilePath();
    if (!waitFor([&] { return (pid_ = findProgram(proc_.processId(), exe)) > 0; }, 15000))
      return fail("the program's process did not show");
    if (!driver_.attach(60000)) return fail("no pet window");
    if (!waitForPet()) return fail("the account pet never showed");
    service_.control("prefs", {{"level", "full"}});
    // The account's waiting notices were read on the phone: a chat is then the one entry
    // pending, and its bubble opens the chat itself.
    QJsonArray waiting;
    for (const QJsonValue& n :
         service_.control("state", {}, false).object().value("notices").toArray())
      for (const QJsonValue& id : n.toObject().value("ids").toArray()) waiting.append(id);
    service_.control("close", {{"ids", waiting}});
    service_.control("requests/clear");

    QFile samples(out_ + "/samples.txt");
    if (!samples.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return fail("cannot write samples.txt");
    QTextStream s(&samples);
    s << "# seconds rss_kb anonymous_kb file_kb heap_kb threads cpu_pct xserver_rss_kb "
         "malloc_used_kb malloc_held_kb\n";

    // Visits come on their own clock, and are watched on screen, whatever the slots are doing.
    QFile visits(out_ + "/visits.txt"), trips(out_ + "/trips.txt");
    if (!visits.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !trips.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return fail("cannot write visits.txt or trips.txt");
    visitLog_.setDevice(&visits);
    tripLog_.setDevice(&trips);
    nextVisitAt_ = kFirstVisitMs;
    QTimer visitClock, watch;
    visitClock.setSingleShot(true);
    QObject::connect(&visitClock, &QTimer::timeout, [&] {
      sendVisit();
      nextVisitAt_ += kVisitEveryMs / rate_;
      visitClock.start(int(std::max<qint64>(0, nextVisitAt_ - clock_.elapsed())));
    });
    visitClock.start(int(std::max<qint64>(0, nextVisitAt_ - clock_.elapsed())));
    QObject::connect(&watch, &QTimer::timeout, [&] { watchVisitors(); });
    watch.start(1000);

    const int last = minutes_ * 2 * rate_;
    for (int k = 0; k <= last; ++k) {
      waitUntil(k * slotMs_);
      if (proc_.state() != QProcess::Running) return fail("the program ended");
      if (k % rate_ == 0) {
        const Sample smp = sample();
        s << QString::asprintf("%lld %lld %lld %lld %lld %lld %.2f %lld %lld %lld\n",
                               smp.atMs / 1000, smp.mem.rss, smp.mem.anon, smp.mem.file,
                               smp.mem.heap, smp.mem.threads, smp.cpuPct, smp.xserverRss,
                               smp.heap.used, smp.heap.held);
        s.flush();
        samples_.push_back(smp);
      }
      // The mappings at the start and the end, to tell what grew (a library, a font, a heap).
      if (k == 2 * rate_) keepSmaps("smaps-start.txt");
      if (k == last) keepSmaps("smaps-end.txt");
      if (k == last) break;
      // A trip or a slow round ran past this slot: its action is left out, not crammed in.
      if (clock_.elapsed() > k * slotMs_ + slotMs_ / 2) {
        ++skipped_;
        continue;
      }
      slot(k);
    }
    visitClock.stop();
    // The last visits may still be under way: they are watched to their end, at most three
    // minutes more.
    waitFor([&] { return watch_ == Watch::idle && watched_ >= groups_.size(); }, 180000);
    watch.stop();
    summary();
    // The program itself ends, so that a tool around it writes out what it saw.
    ::kill(pid_t(pid_), SIGTERM);
    if (!proc_.waitForFinished(120000)) proc_.kill();
    keepLog();
    return 0;
  }

 private:
  // What happens in slot k (k slots from the start: 30 s each at the usual rates).
  void slot(int k) {
    waitUntil(k * slotMs_ + slotMs_ / 15);
    if (k >= kFirstTrip && (k - kFirstTrip) % kTripEvery == 0) return tripRound(k);
    const bool chat = k % kChatEvery == 1;
    if (chat) {
      chatRound(k);
    } else {
      noticeRound(k);
    }
    // Both looks once in the first minute, so that the start figure has their pictures.
    if (k == 0 || k == 1 || (k > 0 && k % kLookEvery == 0)) lookChange(k);
  }

  void noticeRound(int k) {
    const QString item = QStringLiteral("s%1").arg(k);
    service_.control("notice", {{"id", QStringLiteral("soak-%1").arg(k)},
                                {"ids", QJsonArray{item}},
                                {"category", kCategories[k % kCategories.size()]},
                                {"text", QStringLiteral("第 %1 条提醒：宠物洗护明天开始").arg(k)}});
    ++notices_;
    // The bubble shows at the next sync; looked at twice a second, not to load the desktop.
    const qint64 readAt = k * slotMs_ + std::min<qint64>(14000, slotMs_ * 4 / 5);
    bool seen = false;
    while (!seen && clock_.elapsed() < readAt) {
      seen = PetDriver::bubbleWhite(driver_.petShot()) > 3000;
      if (!seen) QTest::qWait(500);
    }
    if (seen) {
      ++noticesSeen_;
    } else {
      note(k, "notice bubble not seen");
      driver_.petShot(QStringLiteral("fail-notice-%1").arg(k));
    }
    // Read on the phone: the next sync closes it, and the queue is empty again for a chat.
    waitUntil(readAt);
    service_.control("close", {{"ids", QJsonArray{item}}});
  }

  void chatRound(int k) {
    const QString target = QStringLiteral("c%1").arg(k);
    service_.control("chat",
                     {{"id", target},
                      {"title", "阿花"},
                      {"messages", QJsonArray{QJsonObject{
                                       {"mine", false}, {"sender", "阿花"}, {"text", "在吗？"}}}}});
    service_.control("notice", {{"id", QStringLiteral("chat-%1").arg(k)},
                                {"ids", QJsonArray{target}},
                                {"category", "chat"},
                                {"text", "阿花：在吗？"}});
    ++notices_;
    ++chats_;
    const QString failed = driver_.replyWithFirstPhrase();
    bool reached = false;
    if (failed.isEmpty()) {
      ++noticesSeen_;
      reached = waitFor(
          [&] {
            for (const QJsonValue& r : service_.requestsTo("chat/reply")) {
              const QJsonObject body = StandinControl::bodyOf(r);
              if (body.value("id").toString() == target && body.value("text").toString() == "好的")
                return true;
            }
            return false;
          },
          8000);
    }
    // The service keeps a conversation unread until it is read somewhere; here on the phone.
    service_.control("close", {{"ids", QJsonArray{target}}});
    if (reached) {
      ++replies_;
    } else {
      note(k, failed.isEmpty() ? QStringLiteral("the reply never reached the service") : failed);
      driver_.petShot(QStringLiteral("fail-chat-%1").arg(k));
    }
  }

  // Look A is the account's own (straw hat and bag); look B another sheet with the bag alone.
  void lookChange(int k) {
    if (lookA_.isEmpty()) lookA_ = service_.control("pet", {}).object().value("pet").toObject();
    const bool toB = !onB_;
    QJsonObject body{{"sprite", lookA_.value("sprite")}, {"equipped", lookA_.value("equipped")}};
    if (toB) {
      QJsonObject sprite = lookA_.value("sprite").toObject();
      for (const char* key : {"url", "small_url"})
        sprite[key] = sprite.value(key).toString().replace("/pets/tuanzi/", "/pets/soak-b/");
      const QJsonValue bag = lookA_.value("equipped").toObject().value("back");
      body = {{"sprite", sprite}, {"equipped", QJsonObject{{"back", bag}}}};
    }
    service_.control("pet", body);
    ++looks_;
    onB_ = toB;
    // The first time, the stand-in serves look B's sheet; later the program has it already.
    const bool served = !toB || servedB_ ||
                        waitFor([&] { return servedB_ = pictureServed("pets/soak-b/"); }, 25000);
    // On screen: the violet dog, in its straw hat on look A and bare-headed on look B.
    const bool shown = waitFor(
        [&] {
          const QImage img = driver_.petShot();
          if (countColour(img, kDogFur, 12, kPetArea) < 300) return false;
          const int hat = countColour(img, kHat, 12, kPetArea);
          return toB ? hat == 0 : hat > 20;
        },
        25000);
    if (shown && served) {
      ++looksShown_;
    } else {
      note(k, !served ? QStringLiteral("the stand-in served no picture of look B")
                      : QStringLiteral("look %1 not on screen").arg(toB ? "B" : "A"));
      driver_.petShot(QStringLiteral("fail-look-%1").arg(k));
    }
  }

  // --- Visits: sent by the service on their own clock, watched on screen once a second.

  struct Group {
    QString who;         // the visitors' user ids
    qint64 sentMs = -1;  // when the service got the visit
    qint64 shownMs = -1, inMs = -1, outMs = -1;
    bool vanished = false;  // hidden before it walked out
  };
  enum class Watch { idle, in, stay, out };

  // Every fourth visit two friends at once; every third visitor without a pet, the others with
  // a blue dog (told apart from the user's violet one on screen). Each is someone new, so that
  // the once-a-day rule lets everyone in.
  void sendVisit() {
    if (lookA_.isEmpty()) lookA_ = service_.control("pet", {}).object().value("pet").toObject();
    QJsonObject sprite = lookA_.value("sprite").toObject();
    for (const char* key : {"url", "small_url"})
      sprite[key] = sprite.value(key).toString().replace("/pets/tuanzi/", "/pets/lanmei/");
    const int n = groups_.size() % 4 == 3 ? 2 : 1;
    QJsonArray list;
    QStringList who;
    for (int i = 0; i < n; ++i) {
      const int v = ++visitorsSent_;
      QJsonObject rec{{"visitor", QJsonObject{{"user_id", 20000 + v},
                                              {"nickname", QStringLiteral("访客%1").arg(v)},
                                              {"avatar", ""}}}};
      if (v % 3 == 0) {
        rec.insert("pet", QJsonValue());
      } else {
        rec.insert("pet", QJsonObject{{"pet_id", 30000 + v},
                                      {"name", QStringLiteral("小蓝%1").arg(v)},
                                      {"sprite", sprite},
                                      {"equipped", QJsonObject{}}});
      }
      list.append(rec);
      who << QString::number(20000 + v);
    }
    service_.control("visitor", {{"visitors", list}});
    Group g;
    g.who = who.join('+');
    g.sentMs = clock_.elapsed();
    groups_.push_back(g);
  }

  // The visitor window on screen: shown off the screen's edge, walking in, standing (the same
  // place twice in a row, on screen), walking out, hidden. Each showing is the oldest visit
  // not yet seen.
  void watchVisitors() {
    const QString id = findWindow(kVisitorTitle, kVisitorSize);
    const qint64 now = clock_.elapsed();
    const int x = id.isEmpty() ? 0 : windowRect(id).x();
    Group* g = watched_ < groups_.size() ? &groups_[watched_] : nullptr;
    if (id.isEmpty()) {
      if (watch_ != Watch::idle && g) {
        if (watch_ == Watch::out) {
          g->outMs = now;
        } else {
          g->vanished = true;
        }
        logVisit(*g);
        ++watched_;
      }
      watch_ = Watch::idle;
    } else if (watch_ == Watch::idle) {
      watch_ = Watch::in;
      still_ = 0;
      if (g) {
        g->shownMs = now;
      } else {
        ++unexpectedShows_;
      }
    } else if (watch_ == Watch::in) {
      const bool onScreen = x >= 0 && x <= kScreenW - kVisitorSize.width();
      still_ = x == lastX_ && onScreen ? still_ + 1 : 0;
      if (still_ >= 2) {
        watch_ = Watch::stay;
        if (g) g->inMs = now;
        // The first single visit and the first pair, for looking at.
        if (g && (watched_ == 0 || (watched_ == 3 && g->who.contains('+'))))
          driver_.shot(windowRect(id), QStringLiteral("visit-%1").arg(watched_ + 1));
      }
    } else if (watch_ == Watch::stay && x != lastX_) {
      watch_ = Watch::out;
    }
    lastX_ = x;
  }

  void logVisit(const Group& g) {
    auto at = [](qint64 ms) { return ms < 0 ? QStringLiteral("-") : QString::number(ms / 1000); };
    visitLog_ << "visitors " << g.who << " sent " << at(g.sentMs) << " s, shown " << at(g.shownMs)
              << " s, in " << at(g.inMs) << " s, out " << at(g.outMs) << " s"
              << (g.vanished ? " (hidden before walking out)" : "") << "\n";
    visitLog_.flush();
  }

  // --- Trips: from the pet's menu to a friend, ended on the service, home with the report.

  struct Trip {
    qint64 startMs = -1, awayMs = -1, endMs = -1, homeMs = -1;
    bool report = false;
    QString failed;
  };

  void tripRound(int k) {
    // Guests standing beside the pet may stand over it and take the click meant for it: as a
    // person would, wait until they have gone.
    waitFor([&] { return watch_ == Watch::idle; }, 100000);
    Trip t;
    t.startMs = clock_.elapsed();
    const bool first = trips_.empty();
    const QString tag = first ? QStringLiteral("trip-") : QString();
    t.failed = startTrip(tag);
    if (t.failed.isEmpty() &&
        !waitFor(
            [&] { return service_.control("phone", {}, false).object().value("trip").isObject(); },
            10000))
      t.failed = QStringLiteral("the service never heard of the trip");
    // Off it walks to the nearer edge; there only the trip note shows, the pet out of sight:
    // the note sits at the window's bottom, with its amber "叫它回家".
    if (t.failed.isEmpty()) {
      const bool away = waitFor(
          [&] {
            const QImage img = driver_.petShot();
            return countColour(img, kDogFur, 12) < 50 &&
                   countColour(img, kAmber, 4, kTripNoteArea) > 150;
          },
          90000);
      if (away) {
        t.awayMs = clock_.elapsed();
        if (first) driver_.petShot(tag + "note");
      } else {
        t.failed = QStringLiteral("the pet never went away with its trip note");
      }
    }
    if (!t.failed.isEmpty()) {
      note(k, QStringLiteral("trip: ") + t.failed);
      driver_.petShot(QStringLiteral("fail-trip-%1").arg(k));
      // Whatever trip did start comes to an end, so that the next one can.
      service_.control("trip/end", {});
    } else {
      waitUntil(t.awayMs + kTripAwayMs / rate_);
      service_.control("trip/end", {{"flowers", 2}, {"pats", 3}, {"message", "玩得很开心"}});
      t.endMs = clock_.elapsed();
      // Home at the next sync: the pet back on screen, the report above it.
      if (waitFor([&] { return countColour(driver_.petShot(), kDogFur, 12, kPetArea) > 300; },
                  40000)) {
        t.homeMs = clock_.elapsed();
        t.report = waitFor([&] { return PetDriver::bubbleWhite(driver_.petShot()) > 3000; }, 5000);
        if (first) driver_.petShot(tag + "home");
        if (!t.report) note(k, QStringLiteral("trip: home without its report"));
      } else {
        note(k, QStringLiteral("trip: the pet never came home"));
        driver_.petShot(QStringLiteral("fail-trip-home-%1").arg(k));
      }
    }
    // The report goes by itself; the next notice should not be taken for it.
    waitFor([&] { return PetDriver::bubbleWhite(driver_.petShot()) < 1000; }, 20000);
    auto at = [&](qint64 ms) { return ms < 0 ? QStringLiteral("-") : QString::number(ms / 1000); };
    tripLog_ << "trip at " << at(t.startMs) << " s: away " << at(t.awayMs) << " s, ended "
             << at(t.endMs) << " s, home " << at(t.homeMs) << " s"
             << (t.report ? ", report shown" : "")
             << (t.failed.isEmpty() ? QString() : ", failed: " + t.failed) << "\n";
    tripLog_.flush();
    trips_.push_back(t);
  }

  // As a person would: a right click on the pet opens its menu, "去串门…" the card of friends,
  // and the first friend's button sets off. Empty when it was clicked, else what failed.
  QString startTrip(const QString& tag) {
    const QRect pet = boxOf(driver_.petShot(), kDogFur, 12, kPetArea);
    if (pet.isEmpty()) return QStringLiteral("the pet is not on screen");
    if (!driver_.clickPet(pet.center(), 3)) return QStringLiteral("the pet took no right click");
    QImage menu;
    if (!waitFor([&] { return countColour(menu = driver_.petShot(), kMenuItem, 1) > 1500; }, 5000))
      return QStringLiteral("no menu");
    if (!tag.isEmpty()) driver_.petShot(tag + "menu");
    // The items in bands of rows; a wide item is one run across the band's middle, where two
    // items side by side leave a gap. The trip is the wide item above the last ("quiet").
    std::vector<QRect> wide;
    QRect band;
    for (int y = 0; y <= menu.height(); ++y) {
      const QRect line =
          y < menu.height() ? boxOf(menu, kMenuItem, 1, QRect(0, y, menu.width(), 1)) : QRect();
      if (line.width() > 40 && countColour(menu, kMenuItem, 1, line) > 40) {
        band = band.isEmpty() ? line : band.united(line);
        continue;
      }
      if (!band.isEmpty() && band.width() > 150 &&
          near(menu.pixel(band.center().x(), band.top() + 2), kMenuItem, 1))
        wide.push_back(band);
      band = QRect();
    }
    if (wide.size() < 2) return QStringLiteral("no trip item in the menu");
    if (!driver_.clickPet(wide[wide.size() - 2].center()))
      return QStringLiteral("the trip item took no click");
    QImage card;
    if (!waitFor([&] { return countColour(card = driver_.petShot(), kAmber, 4) > 150; }, 10000))
      return QStringLiteral("no friend to visit");
    if (!tag.isEmpty()) driver_.petShot(tag + "friends");
    // The first friend's button: the topmost run of amber.
    int top = -1;
    for (int y = 0; y < card.height() && top < 0; ++y)
      if (countColour(card, kAmber, 4, QRect(0, y, card.width(), 1)) > 8) top = y;
    const QRect button = boxOf(card, kAmber, 4, QRect(0, top, card.width(), 16));
    if (top < 0 || !driver_.clickPet(button.center()))
      return QStringLiteral("the friend's button took no click");
    return {};
  }

  bool pictureServed(const QString& prefix) const {
    const QJsonObject pictures =
        service_.control("state", {}, false).object().value("pictures").toObject();
    for (auto it = pictures.begin(); it != pictures.end(); ++it)
      if (it.key().startsWith(prefix)) return true;
    return false;
  }

  bool waitForPet() {
    return waitFor([&] { return countColour(driver_.petShot(), kDogFur, 12, kPetArea) > 300; },
                   30000);
  }

  Sample sample() {
    Sample smp;
    smp.atMs = clock_.elapsed();
    smp.mem = readMemory(pid_);
    if (xserver_ > 0) smp.xserverRss = readMemory(xserver_).rss;
    if (mallinfo_) smp.heap = readMalloc(pid_);
    if (!samples_.empty() && smp.mem.cpuTicks >= 0) {
      const Sample& last = samples_.back();
      const double secs = (smp.atMs - last.atMs) / 1000.0;
      smp.cpuPct =
          secs > 0 ? (smp.mem.cpuTicks - last.mem.cpuTicks) * 100.0 / sysconf(_SC_CLK_TCK) / secs
                   : 0;
    }
    // The stand-in keeps every request; counted and let go here, so its log stays short.
    for (const QJsonValue& r : service_.control("requests", {}, false).array())
      syncs_ += r.toObject().value("path").toString().startsWith("/api/desktopPet/sync");
    service_.control("requests/clear");
    return smp;
  }

  void summary() const {
    // Start: the first sample after the first minute, in which each action ran once.
    const auto start = std::find_if(samples_.begin(), samples_.end(),
                                    [](const Sample& s) { return s.atMs >= 60000 - 2000; });
    if (start == samples_.end()) return;
    const Sample& end = samples_.back();
    auto line = [&](const char* name, auto get) {
      const auto peak =
          std::max_element(samples_.begin(), samples_.end(),
                           [&](const Sample& a, const Sample& b) { return get(a) < get(b); });
      std::printf(
          "%-12s start %7.2f MB (%4llds)  peak %7.2f MB (%4llds)  end %7.2f MB (%4llds)  "
          "end-start %+6.2f MB\n",
          name, mb(get(*start)), (long long)(start->atMs / 1000), mb(get(*peak)),
          (long long)(peak->atMs / 1000), mb(get(end)), (long long)(end.atMs / 1000),
          mb(get(end) - get(*start)));
    };
    std::printf(
        "soak: %d min at %d times the usual rates; notices %d (bubbles seen %d), chat replies %d "
        "of %d, look changes %d (on screen %d), syncs %d\n",
        minutes_, rate_, notices_, noticesSeen_, replies_, chats_, looks_, looksShown_, syncs_);
    line("resident", [](const Sample& s) { return s.mem.rss; });
    line("anonymous", [](const Sample& s) { return s.mem.anon; });
    line("file-backed", [](const Sample& s) { return s.mem.file; });
    line("heap", [](const Sample& s) { return s.mem.heap; });
    if (xserver_ > 0) line("X server", [](const Sample& s) { return s.xserverRss; });
    if (mallinfo_) {
      line("malloc used", [](const Sample& s) { return s.heap.used; });
      line("malloc held", [](const Sample& s) { return s.heap.held; });
    }
    // Fonts and pictures first drawn in the first minutes (each notice category has its own
    // icon) are paged in then; from five minutes on every kind of content has shown.
    const auto settled = std::find_if(samples_.begin(), samples_.end(),
                                      [](const Sample& s) { return s.atMs >= 300000 - 2000; });
    if (settled != samples_.end() && settled->atMs < end.atMs) {
      std::printf("from %llds on: resident %+.2f MB, anonymous %+.2f MB, file-backed %+.2f MB\n",
                  (long long)(settled->atMs / 1000), mb(end.mem.rss - settled->mem.rss),
                  mb(end.mem.anon - settled->mem.anon), mb(end.mem.file - settled->mem.file));
    }
    // The trend of the second half, where warm-up is long over.
    const Sample& mid = samples_[samples_.size() / 2];
    if (end.atMs > mid.atMs) {
      std::printf("second half: resident %+.2f MB, %+.2f MB per hour\n",
                  mb(end.mem.rss - mid.mem.rss),
                  mb(end.mem.rss - mid.mem.rss) * 3600000.0 / (end.atMs - mid.atMs));
    }
    std::printf("threads: start %lld, end %lld\n", start->mem.threads, end.mem.threads);
    int groupsIn = 0, groupsOut = 0, visitorsIn = 0, visitorsOut = 0;
    for (const Group& g : groups_) {
      const int n = int(g.who.count('+')) + 1;
      if (g.inMs < 0) continue;
      ++groupsIn;
      visitorsIn += n;
      if (g.outMs < 0) continue;
      ++groupsOut;
      visitorsOut += n;
    }
    std::printf(
        "visits: %d visitors in %d visits; seen walking in %d visitors (%d visits), walking in "
        "and out %d (%d visits); shown unasked %d\n",
        visitorsSent_, int(groups_.size()), visitorsIn, groupsIn, visitorsOut, groupsOut,
        unexpectedShows_);
    int away = 0, home = 0, reports = 0;
    for (const Trip& t : trips_) {
      away += t.awayMs >= 0;
      home += t.homeMs >= 0;
      reports += t.report;
    }
    std::printf("trips: %d; went away %d, came home %d (with the report %d); slots left out %d\n",
                int(trips_.size()), away, home, reports, skipped_);
    for (const QString& n : notes_) std::printf("failed: %s\n", qPrintable(n));
    std::fflush(stdout);
  }

  void note(int k, const QString& what) {
    notes_ << QStringLiteral("%1 s: %2").arg(k * slotMs_ / 1000).arg(what);
  }

  void keepSmaps(const QString& name) const {
    QFile f(out_ + "/" + name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(readProc(pid_, "smaps"));
  }

  // The program's diagnostic log, kept beside the samples (the desktop's folders go with it).
  void keepLog() const {
    const QString log = qEnvironmentVariable("XDG_DATA_HOME") + "/" +
                        QString::fromUtf8(kv::build::kAppId) + "/logs/pet.log";
    QFile::remove(out_ + "/pet.log");
    QFile::copy(log, out_ + "/pet.log");
  }

  int fail(const char* why) {
    std::fprintf(stderr, "soak: %s\n", why);
    if (pid_ > 0) ::kill(pid_t(pid_), SIGKILL);
    proc_.kill();
    proc_.waitForFinished(3000);
    keepLog();
    return 1;
  }

  void waitUntil(qint64 ms) const {
    while (clock_.elapsed() < ms) QTest::qWait(int(std::min<qint64>(ms - clock_.elapsed(), 1000)));
  }

  QString program_;
  int minutes_;
  QString out_;
  qint64 xserver_;
  int rate_;
  qint64 slotMs_;
  const bool mallinfo_ = qEnvironmentVariable("KV_SOAK_MALLINFO") == "1";
  QProcess proc_;
  qint64 pid_ = 0;  // the program's process: proc_'s, or its descendant under a tool
  QElapsedTimer clock_;
  StandinControl service_;
  PetDriver driver_;
  QJsonObject lookA_;
  bool onB_ = false, servedB_ = false;
  std::vector<Sample> samples_;
  QStringList notes_;
  int notices_ = 0, noticesSeen_ = 0, chats_ = 0, replies_ = 0, looks_ = 0, looksShown_ = 0,
      syncs_ = 0, skipped_ = 0;
  std::vector<Group> groups_;
  size_t watched_ = 0;  // groups_ before this one are done
  Watch watch_ = Watch::idle;
  int lastX_ = 0, still_ = 0, visitorsSent_ = 0, unexpectedShows_ = 0;
  qint64 nextVisitAt_ = 0;
  QTextStream visitLog_, tripLog_;
  std::vector<Trip> trips_;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 5) {
    std::fprintf(stderr, "usage: kv_soak_driver PROGRAM ORIGIN MINUTES OUT_DIR [XSERVER_PID]\n");
    return 2;
  }
  const int minutes = args[3].toInt();
  if (minutes < 1) {
    std::fprintf(stderr, "MINUTES must be a whole number of minutes, at least 1\n");
    return 2;
  }
  // KV_SOAK_RATE: how many times the usual rates, a whole number from 1 to 10.
  const int rate = qEnvironmentVariableIsEmpty("KV_SOAK_RATE")
                       ? 1
                       : qEnvironmentVariableIntValue("KV_SOAK_RATE");
  if (rate < 1 || rate > 10) {
    std::fprintf(stderr, "KV_SOAK_RATE must be a whole number from 1 to 10\n");
    return 2;
  }
  QDir().mkpath(args[4]);
  Soak soak(args[1], args[2], minutes, args[4], args.size() > 5 ? args[5].toLongLong() : 0, rate);
  return soak.run();
}
