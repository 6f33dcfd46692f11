// The soak benchmark's driver (scripts/bench-soak.sh runs it on a throw-away desktop, with
// the stand-in service running and the program bound once). It starts the bound program and
// for MINUTES lives a busy person's half hour with it: a notice every 30 s (read on the phone
// 12 s later), a chat every 2 minutes answered with a quick phrase by mouse, a look change
// every 10 minutes (alternating sheets and outfits). Every 30 s it samples the program's memory; it
// prints start (after a first minute with each action once), peak and end.
//
// Usage: kv_soak_driver PROGRAM ORIGIN MINUTES OUT_DIR [XSERVER_PID]
// OUT_DIR receives samples.txt (a line per sample), the program's output and pictures of the
// last chat round and of any failed step.
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

#include "buildconfig.h"
#include "tests/e2e/bound_pet_driver.h"

using namespace kv::e2e;

namespace {

constexpr qint64 kSlotMs = 30000;
constexpr int kChatEvery = 4;   // slots: two minutes
constexpr int kLookEvery = 20;  // slots: ten minutes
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
  Soak(QString program, QString origin, int minutes, QString out, qint64 xserver)
      : program_(std::move(program)), minutes_(minutes), out_(std::move(out)), xserver_(xserver) {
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

    const int last = minutes_ * 2;
    for (int k = 0; k <= last; ++k) {
      waitUntil(k * kSlotMs);
      if (proc_.state() != QProcess::Running) return fail("the program ended");
      const Sample smp = sample();
      s << QString::asprintf("%lld %lld %lld %lld %lld %lld %.2f %lld %lld %lld\n", smp.atMs / 1000,
                             smp.mem.rss, smp.mem.anon, smp.mem.file, smp.mem.heap, smp.mem.threads,
                             smp.cpuPct, smp.xserverRss, smp.heap.used, smp.heap.held);
      s.flush();
      samples_.push_back(smp);
      // The mappings at the start and the end, to tell what grew (a library, a font, a heap).
      if (k == 2) keepSmaps("smaps-start.txt");
      if (k == last) keepSmaps("smaps-end.txt");
      if (k == last) break;
      slot(k);
    }
    summary();
    // The program itself ends, so that a tool around it writes out what it saw.
    ::kill(pid_t(pid_), SIGTERM);
    if (!proc_.waitForFinished(120000)) proc_.kill();
    keepLog();
    return 0;
  }

 private:
  // What happens in slot k (k * 30 s from the start).
  void slot(int k) {
    waitUntil(k * kSlotMs + 2000);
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
    bool seen = false;
    while (!seen && clock_.elapsed() < k * kSlotMs + 14000) {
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
    waitUntil(k * kSlotMs + 14000);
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
        "soak: %d min; notices %d (bubbles seen %d), chat replies %d of %d, "
        "look changes %d (on screen %d), syncs %d\n",
        minutes_, notices_, noticesSeen_, replies_, chats_, looks_, looksShown_, syncs_);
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
    for (const QString& n : notes_) std::printf("failed: %s\n", qPrintable(n));
    std::fflush(stdout);
  }

  void note(int k, const QString& what) {
    notes_ << QStringLiteral("%1 s: %2").arg(k * kSlotMs / 1000).arg(what);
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
      syncs_ = 0;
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
  QDir().mkpath(args[4]);
  Soak soak(args[1], args[2], minutes, args[4], args.size() > 5 ? args[5].toLongLong() : 0);
  return soak.run();
}
