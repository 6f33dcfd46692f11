// Cost of the desktop questions on X11 with 20 ordinary windows of another process open.
// Run under scripts/with-test-env.sh (needs the X server and its window manager).
#include <benchmark/benchmark.h>

#if !defined(_WIN32)
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <memory>

#include "native/observe/x11/desktop_x11.h"

namespace {

// observe_window_helper from the test build, which opens windows on request.
QString helperPath() {
  // KV_WINDOW_HELPER, when set, wins; otherwise the helper is looked for relative to the benchmark
  // binary's own directory.
  const QString env = qEnvironmentVariable("KV_WINDOW_HELPER");
  if (!env.isEmpty()) return env;
  return QCoreApplication::applicationDirPath() + "/../tests/observe/observe_window_helper";
}

// Built once, on first use through desktop(), so the helper, its 20 windows and the observer are
// shared by all three benchmarks; on any failure only error is set and observer stays null, which
// each benchmark turns into a skip.
struct Desktop {
  QProcess helper;
  std::unique_ptr<kv::X11DesktopObserver> observer;
  QString error;

  Desktop() {
    // The X11 interface is null on any other platform, such as the offscreen one that
    // bench/main.cpp picks when no display is given.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) {
      error = "needs an X server";
      return;
    }
    if (!QFileInfo(helperPath()).isExecutable()) {
      error = "build observe_window_helper first";
      return;
    }
    helper.start(helperPath(), {});
    helper.waitForStarted();
    // The windows cascade: window i opens at (20 + 30i, 20 + 20i), so the last, i = 19, opens at
    // (590, 400), and at 640 x 420 each they overlap.
    for (int i = 0; i < 20; ++i)
      ask(QString("open %1 %2 640 420").arg(20 + i * 30).arg(20 + i * 20));
    xcb_connection_t* c = x11->connection();
    observer = std::make_unique<kv::X11DesktopObserver>(
        c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, kv::currentMonitors, ::getpid());
    // The windows are mapped asynchronously, so this waits up to 100 x 20 ms = 2 s for a front
    // window; if none appears, BM_FrontWindow skips.
    for (int i = 0; i < 100 && !observer->frontWindow(); ++i) QThread::msleep(20);
  }
  ~Desktop() {
    helper.closeWriteChannel();
    helper.waitForFinished(2000);
  }
  // Sends one line, then blocks until the helper answers with a line or a 3 s wait runs out; the
  // answer is read and dropped, only to keep requests and answers in step.
  void ask(const QString& line) {
    helper.write((line + "\n").toUtf8());
    while (!helper.canReadLine() && helper.waitForReadyRead(3000)) {
    }
    helper.readLine();
  }
};

Desktop& desktop() {
  static Desktop d;
  return d;
}

void BM_FrontWindow(benchmark::State& state) {
  Desktop& d = desktop();
  if (!d.observer) return state.SkipWithError(d.error.toUtf8().constData());
  bool found = false;
  for (auto _ : state) {
    auto w = d.observer->frontWindow();
    found = w.has_value();
    benchmark::DoNotOptimize(w);
  }
  // found reflects only the last iteration's query.
  if (!found) state.SkipWithError("no front window");
}
BENCHMARK(BM_FrontWindow)->Unit(benchmark::kMicrosecond);

void BM_WindowList(benchmark::State& state) {
  Desktop& d = desktop();
  if (!d.observer) return state.SkipWithError(d.error.toUtf8().constData());
  std::size_t n = 0;
  for (auto _ : state) {
    auto list = d.observer->windowList();
    n = list.size();
    benchmark::DoNotOptimize(list);
  }
  // Reports the last list's size, so that the time can be read against how many windows were
  // listed.
  state.counters["windows"] = double(n);
}
BENCHMARK(BM_WindowList)->Unit(benchmark::kMicrosecond);

void BM_ScreenLockedAndIdle(benchmark::State& state) {
  Desktop& d = desktop();
  if (!d.observer) return state.SkipWithError(d.error.toUtf8().constData());
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.observer->screenLocked());
    benchmark::DoNotOptimize(d.observer->userIdleSeconds());
  }
}
BENCHMARK(BM_ScreenLockedAndIdle)->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
