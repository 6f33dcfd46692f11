// The bind window against a scripted bridge and virtual time: every state, every poll answer,
// the buttons, the countdown and what bad service texts do to the layout.
#include "ui/bind-window/bind_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QUrlQuery>
#include <cmath>
#include <deque>

#include "native/services/qr_svg.h"
#include "tests/support/access_walk.h"
#include "tests/support/fake_bridge.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/text_faces.h"

using namespace kv;

// Lets gtest print QString values in failure messages as quoted UTF-8 instead of raw bytes.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// 64 characters long, the length the end-to-end test expects of a real token. It is a single
// repeated letter, so the check that no token leaks can search for it in any argument.
const QString kToken = QString(64, 'T');
const QString kQrContent = QStringLiteral("https://api.kivomi.example/d/pet?b=Ab3_x9");

// Builds the service's compact JSON envelope. `msg` is added only when given, so `envelope({},
// 500, "服务繁忙")` gives `{"code":500,"data":null,"msg":"服务繁忙"}`, while poll answers use the default
// code 1.
QString envelope(const QJsonValue& data, int code = 1, const QString& msg = {}) {
  QJsonObject o{{"code", code}, {"data", data}};
  if (!msg.isEmpty()) o.insert("msg", msg);
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The fake bridge, able to hold back the answers of chosen commands as a hung request would.
class HoldingBridge final : public BridgePort {
 public:
  explicit HoldingBridge(test::FakeBridge& inner) : inner_(inner) {}
  // When set, it picks which calls to hold back. When unset, every call goes straight through.
  std::function<bool(const QString&, const QJsonObject&)> hold;
  void call(const QString& command, const QJsonObject& args, CallDone done = {}) override {
    if (hold && hold(command, args)) {
      // A held call is still recorded in the inner bridge's `calls`, so `pollCount` sees it. Its
      // `done` is dropped, so the window never gets an answer.
      inner_.calls.push_back({command, args});
      return;
    }
    inner_.call(command, args, std::move(done));
  }
  void emitEvent(const QString& event, const QJsonValue& payload = QJsonValue()) override {
    inner_.emitEvent(event, payload);
  }
  void listen(const QString& event, QObject* context, EventFn fn) override {
    inner_.listen(event, context, std::move(fn));
  }

 private:
  test::FakeBridge& inner_;
};

class BindWindowTest : public ::testing::Test {
 protected:
  // Virtual time: nothing the page schedules runs until the test calls `advance` or `flush`, so
  // every timing check is exact to the millisecond.
  ManualLoop loop;
  test::FakeBridge bridge{loop};
  HoldingBridge holding{bridge};
  // Built on `holding` rather than `bridge`, so every command the page sends can be held back.
  Native native{holding};
  std::unique_ptr<QWidget> win;
  std::unique_ptr<BindWindow> bind;

  // The `bind/create` answer. Tests change its lifetime or interval before `open()` to shape the
  // countdown and poll timing.
  QJsonObject ticket{{"poll_token", "pt-1"},
                     {"qr_content", kQrContent},
                     {"expires_in", 120},
                     {"poll_interval", 2}};
  std::deque<QJsonObject> polls;  // answers of bind/poll in order; empty: "waiting"
  // Makes every poll fail with the network text while `bind/create` still succeeds.
  bool pollNetworkDown = false;
  QString storedToken;
  // Decides whether `token_get` returns `kToken` or null, which chooses between the Done start and
  // a new code.
  bool bound = false;

  // Tests call this again after a `refuse` or `answer` override, or after `clear`, to bring back
  // these default handlers.
  void SetUp() override {
    bridge.answer("installation_id", "dp-0123456789abcdef0123456789abcdef");
    bridge.answer("system_info", QJsonObject{{"os", "linux"},
                                             {"os_version", "6.1"},
                                             {"app_version", "1.0.0"},
                                             {"host_name", "desk"}});
    bridge.on("token_get", [this](const QJsonObject&) {
      return CallResult{true, bound ? QJsonValue(kToken) : QJsonValue(), {}};
    });
    bridge.on("token_set", [this](const QJsonObject& args) {
      storedToken = args.value("token").toString();
      return CallResult{true, {}, {}};
    });
    // Encodes a real QR code and returns its SVG, so the window's picture reader runs on real
    // generator output.
    bridge.on("qr_svg", [](const QJsonObject& args) {
      const auto qr = encodeQr(args.value("text").toString().toUtf8());
      return CallResult{true, qrSvgDocument(*qr), {}};
    });
    // Routes by path: `bind/create` gets the ticket, `bind/poll` gets the next queued answer or
    // "waiting", and any other path gets an empty data envelope.
    bridge.on("api_call", [this](const QJsonObject& args) {
      const QString path = args.value("path").toString();
      if (path.endsWith("bind/create"))
        return CallResult{true, toJson(ApiReply{200, envelope(ticket)}), {}};
      if (path.contains("bind/poll")) {
        if (pollNetworkDown) return CallResult{false, {}, "网络不太好，稍后再试"};
        QJsonObject data{{"status", "waiting"}};
        // Takes the front answer, then drops it, so each queued answer is used by exactly one
        // poll.
        if (!polls.empty()) data = polls.front(), polls.pop_front();
        return CallResult{true, toJson(ApiReply{200, envelope(data)}), {}};
      }
      return CallResult{true, toJson(ApiReply{200, envelope(QJsonObject())}), {}};
    });
  }

  // A fresh window each time, as the host makes one.
  void open() {
    // The old page is destroyed before its window is replaced, so it never outlives the widget it
    // was built on.
    bind.reset();
    win = std::make_unique<QWidget>();
    win->resize(360, 470);
    // The random source always returns 0.5, so runs repeat exactly.
    bind = std::make_unique<BindWindow>(win.get(), native, loop, [] { return 0.5; });
    // Runs the queued startup work: the ticket and QR commands finish before the test looks at the
    // window.
    loop.flush();
  }
  template <class T = QWidget>
  T* child(const char* name) {
    return test::childOf<T>(win.get(), name);
  }
  QString text(const char* name) { return child<QLabel>(name)->text(); }
  // The one visible section.
  QString section() {
    // Joins the names of the visible sections. It is a single name only when exactly one section
    // shows, so a second visible section fails every comparison.
    QString out;
    for (const char* s : {"st-wait", "st-scanned", "st-done", "st-expired", "st-error"})
      if (child(s)->isVisibleTo(win.get())) out += QString::fromLatin1(s);
    return out;
  }
  // Counts calls of `command`. When `pathPart` is given, only calls whose `path` argument contains
  // it are counted.
  int count(const QString& command, const QString& pathPart = {}) {
    int n = 0;
    for (const auto& c : bridge.callsOf(command))
      if (pathPart.isEmpty() || c.args.value("path").toString().contains(pathPart)) ++n;
    return n;
  }
  int pollCount() { return count("api_call", "bind/poll"); }
  int createCount() { return count("api_call", "bind/create"); }
  int eventCount(const QString& name) {
    int n = 0;
    for (const auto& [e, p] : bridge.events) n += e == name;
    return n;
  }
  void click(const char* name) {
    child<QPushButton>(name)->click();
    // Flushes after the click, so the commands and state change the click starts are finished
    // before the checks.
    loop.flush();
  }
  void emitEvent(const QString& name, const QJsonValue& payload = {}) {
    bridge.emitEvent(name, payload);
    loop.flush();
  }
};

TEST_F(BindWindowTest, UnboundStartShowsTheCodeInBothBoxesAndPollsIt) {
  open();
  EXPECT_EQ(section(), "st-wait");
  EXPECT_FALSE(child("reason")->isVisibleTo(win.get()));
  const auto qr = encodeQr(kQrContent.toUtf8());
  for (const char* box : {"qr", "qr2"}) {
    const auto& pic = child<QrBox>(box)->picture();
    ASSERT_TRUE(pic) << box;
    EXPECT_EQ(pic->modules(), qr->size);
  }
  // The countdown starts from the ticket's 120-second `expires_in`, shown as minutes and seconds.
  EXPECT_EQ(text("left"), "2:00 后失效");
  EXPECT_EQ(bridge.callsOf("qr_svg").at(0).args.value("text").toString(), kQrContent);
  // `poll_interval` is 2, so the first poll goes out exactly at 2000 ms.
  loop.advance(2000);
  EXPECT_EQ(pollCount(), 1);
  EXPECT_TRUE(
      bridge.callsOf("api_call").back().args.value("path").toString().endsWith("poll_token=pt-1"));
}

TEST_F(BindWindowTest, WithoutAHostWindowThePageStillRuns) {
  // With no host window the page is built on nothing, yet it keeps its state and its poll timer.
  BindWindow page(nullptr, native, loop, [] { return 0.5; });
  loop.advance(2000);
  EXPECT_EQ(page.state(), BindWindow::State::Wait);
  EXPECT_EQ(pollCount(), 1);
}

TEST_F(BindWindowTest, BoundStartShowsDoneWithoutAskingForACode) {
  bound = true;
  open();
  EXPECT_EQ(section(), "st-done");
  // Bound at start, no nickname is known, so the Done text is empty.
  EXPECT_EQ(text("done-who"), "");
  // A bound start never asks the service for a code.
  EXPECT_EQ(createCount(), 0);
}

// The program starts the page after the pet's first frame: until then nothing is built or
// asked; unbound it then readies a code for the window that opens, bound it builds nothing
// until the window shows.
TEST_F(BindWindowTest, APageStartedLaterIsBuiltWhenItIsNeeded) {
  for (const bool isBound : {false, true}) {
    SCOPED_TRACE(isBound ? "bound" : "unbound");
    // Clears the recorded calls between passes, so `createCount` and the empty-calls check see
    // only this pass.
    bridge.clear();
    bound = isBound;
    bind.reset();
    win = std::make_unique<QWidget>();
    bind = std::make_unique<BindWindow>(
        win.get(), native, loop, [] { return 0.5; }, BindWindow::Start::Later);
    loop.flush();
    // Before `start()` the page has built no widgets and sent no command at all.
    EXPECT_FALSE(bind->built());
    EXPECT_EQ(win->findChild<QWidget*>("st-wait"), nullptr);
    EXPECT_TRUE(bridge.calls.empty());

    bind->start();
    loop.flush();
    // Unbound, starting builds the page and asks for a code at once. Bound, it waits until the
    // window shows.
    EXPECT_EQ(bind->built(), !isBound);
    EXPECT_EQ(createCount(), isBound ? 0 : 1);

    emitEvent("bind-window-shown");
    EXPECT_TRUE(bind->built());
    EXPECT_EQ(section(), isBound ? "st-done" : "st-wait");
    EXPECT_EQ(createCount(), isBound ? 0 : 1);  // the code readied before is the one shown
  }
  // Shown before the program started it: built and started then.
  bridge.clear();
  bound = false;
  bind.reset();
  win = std::make_unique<QWidget>();
  bind = std::make_unique<BindWindow>(
      win.get(), native, loop, [] { return 0.5; }, BindWindow::Start::Later);
  // The show event arrives before any `start()` call. The page must build and start then, and ask
  // for exactly one code.
  emitEvent("bind-window-shown");
  EXPECT_EQ(section(), "st-wait");
  EXPECT_EQ(createCount(), 1);
}

TEST_F(BindWindowTest, PollIntervalIsAtLeastTwoSeconds) {
  for (double interval : {0.0, 1.0, 2.0, 5.0, -3.0}) {
    SCOPED_TRACE(interval);
    bridge.clear();
    ticket["poll_interval"] = interval;
    open();
    // The expected period is the interval clamped to [2, kMaxPollSeconds] seconds. For example 0
    // or -3 becomes 2000 ms and 5 becomes 5000 ms.
    const qint64 ms = qint64(std::clamp(interval, 2.0, double(BindWindow::kMaxPollSeconds))) * 1000;
    // One millisecond early nothing is sent. At the exact period the first poll goes out, and one
    // period later the second.
    loop.advance(ms - 1);
    EXPECT_EQ(pollCount(), 0);
    loop.advance(1);
    EXPECT_EQ(pollCount(), 1);
    loop.advance(ms);
    EXPECT_EQ(pollCount(), 2);
    bind.reset();
  }
  // A wild interval neither overflows the clock nor outlives the code forever.
  bridge.clear();
  // An interval of 1e300 is clamped to the maximum. At that first cycle the page shows the code as
  // expired instead of polling again.
  ticket["poll_interval"] = 1e300;
  open();
  loop.advance(BindWindow::kMaxPollSeconds * 1000);
  EXPECT_EQ(section(), "st-expired");
}

// The service's interval is kept to the millisecond: 2.5 s is not cut to 2 s.
TEST_F(BindWindowTest, PollIntervalKeepsItsFraction) {
  for (double interval : {2.5, 2.001, 7.25}) {
    SCOPED_TRACE(interval);
    bridge.clear();
    ticket["poll_interval"] = interval;
    open();
    // The period is rounded to whole milliseconds, not whole seconds: 2.5 gives 2500 ms, 2.001
    // gives 2001 ms and 7.25 gives 7250 ms.
    const qint64 ms = std::llround(interval * 1000);
    loop.advance(ms - 1);
    EXPECT_EQ(pollCount(), 0);
    loop.advance(1);
    EXPECT_EQ(pollCount(), 1);
    loop.advance(ms);
    EXPECT_EQ(pollCount(), 2);
    bind.reset();
  }
}

TEST_F(BindWindowTest, EveryPollAnswerLeadsToItsState) {
  struct Case {
    const char* name;
    QJsonObject answer;
    const char* section;
    bool polling;
    const char* label;  // objectName of the text checked, with its expected value
    QString value;
  };
  const std::vector<Case> cases = {
      {"scanned",
       {{"status", "scanned"}, {"user", QJsonObject{{"nickname", "小明🐕"}}}},
       "st-scanned",
       true,
       "who",
       "小明🐕"},
      {"scanned without user", {{"status", "scanned"}}, "st-scanned", true, "who", ""},
      {"confirmed",
       {{"status", "confirmed"}, {"token", kToken}, {"user", QJsonObject{{"nickname", "阿柴"}}}},
       "st-done",
       false,
       "done-who",
       "阿柴"},
      {"confirmed without token",
       {{"status", "confirmed"}},
       "st-wait",
       true,
       "left",
       "1:58 后失效"},
      {"expired", {{"status", "expired"}}, "st-expired", false, "exp-title", "二维码已失效"},
      {"cancelled", {{"status", "cancelled"}}, "st-expired", false, "exp-title", "已在手机上取消"},
      {"failed with message",
       {{"status", "failed"}, {"message", "该设备已被绑定"}},
       "st-error",
       false,
       "err-text",
       "该设备已被绑定"},
      {"failed", {{"status", "failed"}}, "st-error", false, "err-text", "绑定失败，请重试"},
      {"still waiting", {{"status", "waiting"}}, "st-wait", true, "left", "1:58 后失效"},
      {"unknown status", {{"status", "later"}}, "st-wait", true, "left", "1:58 后失效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge.clear();
    storedToken.clear();
    // Queues one answer per case. It arrives with the poll at 2000 ms, so the countdown in the
    // still-waiting cases reads 120 − 2 = 118 s, shown as 1:58.
    polls = {c.answer};
    open();
    loop.advance(2000);
    EXPECT_EQ(section(), c.section);
    EXPECT_EQ(text(c.label), c.value);
    EXPECT_EQ(bind->polling(), c.polling);
    loop.advance(2000);
    // A case that still polls sends a second poll at 4000 ms. A case that stopped keeps the count
    // at one.
    EXPECT_EQ(pollCount(), c.polling ? 2 : 1);
    const bool done = QString(c.section) == "st-done";
    // Only the Done case stores a token and sends `desktop-bound`. "confirmed" without a token
    // counts as still waiting.
    EXPECT_EQ(storedToken, done ? kToken : QString());
    EXPECT_EQ(eventCount("desktop-bound"), done ? 1 : 0);
    // The start-at-login box starts ticked when binding completes.
    if (done) EXPECT_TRUE(child<QCheckBox>("autostart")->isChecked());
    bind.reset();
  }
}

TEST_F(BindWindowTest, ScannedThenConfirmedStoresTheTokenAndTellsTheOtherWindows) {
  polls = {
      QJsonObject{{"status", "scanned"}, {"user", QJsonObject{{"nickname", "小明"}}}},
      QJsonObject{
          {"status", "confirmed"}, {"token", kToken}, {"user", QJsonObject{{"nickname", "小明"}}}}};
  open();
  loop.advance(2000);
  EXPECT_EQ(section(), "st-scanned");
  loop.advance(2000);
  EXPECT_EQ(section(), "st-done");
  EXPECT_EQ(storedToken, kToken);
  EXPECT_EQ(eventCount("desktop-bound"), 1);
  // Nothing of the token reaches the diagnostic log or any command but the store.
  for (const auto& c : bridge.calls)
    if (c.command != "token_set")
      EXPECT_FALSE(QJsonDocument(c.args).toJson().contains(kToken.toUtf8()))
          << c.command.toStdString();
  // A full minute later the count is still two: polling ended at confirmation.
  loop.advance(60000);
  EXPECT_EQ(pollCount(), 2);
}

TEST_F(BindWindowTest, ATokenTheStoreRefusesShowsTheKeychainTextAndRetryStartsOver) {
  // The store refuses the save, so the confirmed token cannot be kept.
  bridge.refuse("token_set", "凭据存储失败");
  polls = {QJsonObject{{"status", "confirmed"}, {"token", kToken}}};
  open();
  loop.advance(2000);
  EXPECT_EQ(section(), "st-error");
  EXPECT_EQ(text("err-text"),
            "系统钥匙串没有允许保存绑定信息。点“重试”再扫一次，系统弹窗时点“始终允许”");
  EXPECT_EQ(eventCount("desktop-bound"), 0);
  EXPECT_FALSE(bind->polling());
  click("retry");
  EXPECT_EQ(section(), "st-wait");
  // `retry` asks for a second code, a new ticket rather than the failed one.
  EXPECT_EQ(createCount(), 2);
}

TEST_F(BindWindowTest, ANewCodeThatFailsShowsTheError) {
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    QString errText;  // empty: the heading alone
  };
  const std::vector<Case> cases = {
      {"service unreachable", [&] { bridge.refuse("api_call", "网络不太好，稍后再试"); },
       "网络不太好，稍后再试"},
      {"service refuses",
       [&] {
         bridge.answer("api_call", toJson(ApiReply{200, envelope({}, 500, "服务繁忙")}));
       },
       "服务繁忙"},
      {"no QR picture", [&] { bridge.refuse("qr_svg", "不是绑定地址"); }, ""},
      {"an unreadable QR picture",
       [&] {
         // The path uses a curve command instead of module squares, so the picture reader rejects
         // it.
         bridge.answer("qr_svg", "<svg width=\"10\" height=\"10\"><path d=\"M0 0c1 1\"/></svg>");
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the default handlers, so each case breaks only the one command it names.
    SetUp();
    c.breakIt();
    open();
    EXPECT_EQ(section(), "st-error");
    // The error text shows only when there is a message. The two QR failures show the heading
    // alone.
    EXPECT_EQ(child("err-text")->isVisibleTo(win.get()), !c.errText.isEmpty());
    if (!c.errText.isEmpty()) EXPECT_EQ(text("err-text"), c.errText);
    EXPECT_FALSE(bind->polling());
    bind.reset();
  }
}

TEST_F(BindWindowTest, CountdownTicksPerCycleAndTheCodeRunsOutLocally) {
  ticket["expires_in"] = 5;
  // Every poll fails, so the test checks that the countdown and the local expiry work without any
  // service answer.
  pollNetworkDown = true;  // failed polls go on at the same pace
  open();
  EXPECT_EQ(text("left"), "0:05 后失效");
  loop.advance(1000);
  // The countdown text changes once per poll cycle: 0:05 at 1 s, 0:03 at 2 s, 0:01 at 4 s.
  EXPECT_EQ(text("left"), "0:05 后失效");  // not every second
  loop.advance(1000);
  EXPECT_EQ(text("left"), "0:03 后失效");
  loop.advance(2000);
  EXPECT_EQ(text("left"), "0:01 后失效");
  EXPECT_EQ(pollCount(), 2);
  // At 6 s the code has run out, so the page shows Expired instead of sending a third poll.
  loop.advance(2000);
  EXPECT_EQ(section(), "st-expired");
  EXPECT_EQ(text("exp-title"), "二维码已失效");
  EXPECT_EQ(pollCount(), 2);
  EXPECT_FALSE(bind->polling());
}

TEST_F(BindWindowTest, ACodeWithNoLifetimeReadsZeroAndExpiresAtTheFirstCycle) {
  ticket["expires_in"] = 0;
  open();
  // With no lifetime the countdown starts at 0:00. The first cycle at 2 s expires the code before
  // any poll is sent.
  EXPECT_EQ(text("left"), "0:00 后失效");
  loop.advance(2000);
  EXPECT_EQ(section(), "st-expired");
  EXPECT_EQ(pollCount(), 0);
}

TEST_F(BindWindowTest, AHungPollNeitherDoublesRequestsNorKeepsAnExpiredCode) {
  ticket["expires_in"] = 9;
  // Every poll is held, so none is ever answered.
  holding.hold = [](const QString& cmd, const QJsonObject& args) {
    return cmd == "api_call" && args.value("path").toString().contains("bind/poll");
  };
  open();
  loop.advance(8000);
  // At 8 s there is still one poll: an unanswered poll does not start a second one.
  EXPECT_EQ(pollCount(), 1);
  // The countdown still moves on the cycle while the poll hangs: 9 − 8 = 1 s left.
  EXPECT_EQ(text("left"), "0:01 后失效");
  loop.advance(2000);
  // At 10 s the 9-second code has run out. It expires even though the held poll never answered.
  EXPECT_EQ(section(), "st-expired");
}

TEST_F(BindWindowTest, ShowingTheWindowAgainKeepsAnUnexpiredCodeAndRenewsAnExpiredOne) {
  open();
  loop.advance(4000);
  emitEvent("bind-window-shown");
  EXPECT_EQ(createCount(), 1);
  // Four seconds in, the same code stays, showing 120 − 4 = 116 s as 1:56.
  EXPECT_EQ(text("left"), "1:56 后失效");
  // 4000 + 118000 = 122000 ms, past the 120-second lifetime.
  loop.advance(118000);
  EXPECT_EQ(section(), "st-expired");
  emitEvent("bind-window-shown");
  EXPECT_EQ(createCount(), 2);
  EXPECT_EQ(section(), "st-wait");
  EXPECT_EQ(text("left"), "2:00 后失效");
  // Bound meanwhile (in another window): nothing changes.
  bound = true;
  // `token_get` now reports a token, so showing the window after the code has run out asks for no
  // new one.
  loop.advance(130000);
  emitEvent("bind-window-shown");
  EXPECT_EQ(createCount(), 2);
}

TEST_F(BindWindowTest, ErrorStateOfALiveTicketStaysWhenShownAgain) {
  polls = {QJsonObject{{"status", "failed"}}};
  open();
  loop.advance(2000);
  emitEvent("bind-window-shown");
  EXPECT_EQ(section(), "st-error");
  // The failed state stays on show, and no new code is requested.
  EXPECT_EQ(createCount(), 1);
}

TEST_F(BindWindowTest, RevocationMakesANewCodeWithTheReasonWhateverTheState) {
  polls = {QJsonObject{{"status", "confirmed"}, {"token", kToken}}};
  open();
  loop.advance(2000);
  ASSERT_EQ(section(), "st-done");
  // Revocation works from Done too: it starts a new code and shows the reason bar.
  emitEvent("desktop-session-revoked",
            QJsonObject{{"reason", "unbound"}, {"reason_text", "已在手机上解除绑定"}});
  EXPECT_EQ(section(), "st-wait");
  EXPECT_TRUE(child("reason")->isVisibleTo(win.get()));
  EXPECT_EQ(text("reason"), "已在手机上解除绑定");
  EXPECT_EQ(createCount(), 2);
  // Without a reason text the bar goes away.
  emitEvent("desktop-session-revoked", QJsonObject{{"reason", "x"}});
  EXPECT_FALSE(child("reason")->isVisibleTo(win.get()));
}

TEST_F(BindWindowTest, RefreshButtonsStartOneNewPollChain) {
  struct Case {
    const char* button;
    QJsonObject answer;  // brings the window to the button's state
  };
  const std::vector<Case> cases = {
      {"refresh", {{"status", "scanned"}}},
      {"refresh2", {{"status", "cancelled"}}},
      {"retry", {{"status", "failed"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    bridge.clear();
    polls = {c.answer};
    open();
    // The two half steps let the answer arrive at 2 s. The click then lands at 3 s, in the middle
    // of the next cycle.
    loop.advance(1000);
    loop.advance(1000);  // the answer arrives
    loop.advance(1000);  // half-way through the scanned state's next cycle
    click(c.button);
    EXPECT_EQ(section(), "st-wait");
    EXPECT_EQ(createCount(), 2);
    const int before = pollCount();
    loop.advance(10000);
    // Ten seconds at a 2-second pace is five polls. A leftover chain, such as the scanned state's
    // own polling, would add more.
    EXPECT_EQ(pollCount() - before, 5);  // one chain: one poll every 2 s
    bind.reset();
  }
}

TEST_F(BindWindowTest, DoneButtonsApplyOrLeaveStartAtLoginThenClose) {
  struct Case {
    const char* button;
    bool uncheck;
    std::vector<QString> commands;  // in order
    QJsonValue autostart;           // argument of autostart_set, null when not called
  };
  const std::vector<Case> cases = {
      {"ok", false, {"autostart_set", "close_window"}, true},
      {"ok", true, {"autostart_set", "close_window"}, false},
      {"prefs", true, {"open_window", "close_window"}, QJsonValue()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.uncheck ? " unchecked" : ""));
    bound = true;
    open();
    // `autostart_set` is refused, yet the expected command list still ends with `close_window`.
    bridge.refuse("autostart_set", "拒绝");  // a refusal still closes the window
    if (c.uncheck) child<QCheckBox>("autostart")->setChecked(false);
    // Clears the record after setup, so only the commands the click sends are compared, in order.
    bridge.clear();
    click(c.button);
    std::vector<QString> got;
    for (const auto& call : bridge.calls) got.push_back(call.command);
    EXPECT_EQ(got, c.commands);
    const auto set = bridge.callsOf("autostart_set");
    // `enabled` follows the box: true when left ticked, false when unticked. `prefs` never sends
    // `autostart_set`.
    EXPECT_EQ(set.empty() ? QJsonValue() : set[0].args.value("enabled"), c.autostart);
    EXPECT_EQ(bridge.callsOf("close_window").at(0).args.value("label"), "bind");
    if (QString(c.button) == "prefs")
      EXPECT_EQ(bridge.callsOf("open_window").at(0).args.value("label"), "settings");
    bind.reset();
    // Restores the default handlers and leaves `bound` to be set again on the next pass.
    SetUp();
  }
}

// Chinese readers get Chinese glyph forms: with the desktop's Chinese face installed, every
// text of the window is drawn in it, not in the face of another region that the default
// font's fallback picks.
TEST_F(BindWindowTest, EveryTextIsDrawnInTheChineseFace) {
  const QString chinese = QStringLiteral("Noto Sans CJK SC");
  // Skipped when the face is missing, so on such a desktop the test proves nothing rather than
  // failing.
  if (!QFontDatabase::hasFamily(chinese)) GTEST_SKIP() << "no Chinese face on this desktop";
  const test::ProgramFont font;
  open();
  const test::HanFaces faces = test::hanFacesOf(win.get(), chinese);
  // More than ten texts must be checked, and none may be drawn in another face.
  EXPECT_GT(faces.texts, 10);
  EXPECT_EQ(faces.others, QStringList{});
}

// With the keyboard alone, state by state: Tab stops on every control of the section in layout
// order, each named for a screen reader and of its role (links are links), and comes round.
TEST_F(BindWindowTest, EveryControlIsReachedByTabInLayoutOrderWithANameAndARole) {
  using R = QAccessible::Role;
  struct Stop {
    const char* id;
    R role;
    const char* name;
  };
  struct Case {
    const char* section;
    std::function<void()> reach;
    std::vector<Stop> stops;
  };
  const std::vector<Case> cases = {
      {"st-wait", [] {}, {{"download", R::Link, "下载"}}},
      {"st-scanned",
       [&] {
         polls = {QJsonObject{{"status", "scanned"}}};
         loop.advance(2000);
       },
       {{"refresh", R::Link, "刷新二维码"}}},
      {"st-expired",
       [&] {
         polls = {QJsonObject{{"status", "expired"}}};
         loop.advance(2000);
       },
       {{"refresh2", R::Button, "刷新二维码"}}},
      {"st-error",
       [&] {
         polls = {QJsonObject{{"status", "failed"}}};
         loop.advance(2000);
       },
       {{"retry", R::Button, "重试"}}},
      {"st-done",
       [&] {
         polls = {QJsonObject{{"status", "confirmed"}, {"token", kToken}}};
         loop.advance(2000);
       },
       {{"autostart", R::CheckBox, "开机时自动出现"},
        {"ok", R::Button, "好的"},
        {"prefs", R::Button, "提醒设置"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    open();
    // Each case queues an answer and advances one cycle to reach its section. The Wait case needs
    // no step.
    c.reach();
    ASSERT_EQ(section(), c.section);
    const std::vector<test::AccessStop> walk = test::tabWalk(win.get());
    QStringList want;
    for (const Stop& s : c.stops) want << QString::fromUtf8(s.id);
    // The tab stops must match the expected ids exactly and in order, before roles and names are
    // compared pair by pair.
    ASSERT_EQ(test::idsOf(walk), want);
    for (size_t i = 0; i < walk.size(); ++i) {
      EXPECT_EQ(walk[i].role, c.stops[i].role) << walk[i].id.toStdString();
      EXPECT_EQ(walk[i].name, QString::fromUtf8(c.stops[i].name));
    }
    // Every shown button must be a tab stop: a button missing from the walk fails here.
    EXPECT_EQ(test::shownButtons(win.get()).size(), walk.size()) << "no button left out";
    bind.reset();
  }
  // The codes are pictures a screen reader can name.
  open();
  QAccessibleInterface* qr = QAccessible::queryAccessibleInterface(child("qr"));
  // The QR box is named for screen readers as a picture.
  EXPECT_EQ(qr->role(), QAccessible::Graphic);
  EXPECT_EQ(qr->text(QAccessible::Name), "绑定二维码");
}

// The keyboard follows the states: when the control it was on goes with its section, it lands
// on the new section's first control; Space ticks the box and Enter presses "好的".
TEST_F(BindWindowTest, TheKeyboardFollowsTheStatesAndOperatesTheDoneSection) {
  polls = {QJsonObject{{"status", "scanned"}},
           QJsonObject{{"status", "confirmed"}, {"token", kToken}}};
  open();
  loop.advance(2000);
  // Walks the tab order on the scanned section. With a single stop, focus ends on `refresh`.
  test::tabWalk(win.get());
  ASSERT_TRUE(child("refresh")->hasFocus());
  loop.advance(2000);
  ASSERT_EQ(section(), "st-done");
  // `refresh` disappears with the scanned section, so focus moves to `ok`, the first control of
  // the Done section.
  EXPECT_TRUE(child("ok")->hasFocus());
  auto* box = child<QCheckBox>("autostart");
  box->setFocus();
  // Space unticks the box, which starts ticked.
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_FALSE(box->isChecked());
  bridge.clear();
  child("ok")->setFocus();
  QTest::keyClick(child("ok"), Qt::Key_Return);
  loop.flush();
  // Enter on `ok` sends `autostart_set` with `enabled` false, then `close_window`.
  ASSERT_EQ(bridge.callsOf("autostart_set").size(), 1u);
  EXPECT_EQ(bridge.callsOf("autostart_set")[0].args.value("enabled"), false);
  EXPECT_EQ(bridge.callsOf("close_window").size(), 1u);
}

// Pictures of the keyboard's ring on the link, the check box and a button, kept in KV_SHOT_DIR.
TEST_F(BindWindowTest, KeyboardRingsShowOnTheFocusedControl) {
  const QString dir = qEnvironmentVariable("KV_SHOT_DIR", QDir::tempPath());
  QDir().mkpath(dir);
  // Counts the pixels of exactly the colour 0x3f7fd0 (alpha ignored) inside the widget's
  // rectangle, clipped to the image.
  const auto ringNear = [&](const QImage& img, QWidget* w) {
    const QRect r = QRect(w->mapTo(win.get(), QPoint()), w->size());
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
      for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
        n += (img.pixel(x, y) & 0xffffff) == 0x3f7fd0;
    return n;
  };
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"st-wait", "download"}, {"st-done", "autostart"}, {"st-done", "ok"}};
  for (const auto& [state, name] : cases) {
    SCOPED_TRACE(name);
    // Done cases start bound, which makes the Done section the one shown.
    bound = QString(state) == "st-done";
    open();
    win->show();
    // The window is made active, so the focus given next counts as keyboard focus and is drawn.
    QApplication::setActiveWindow(win.get());
    QWidget* w = child(name);
    w->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage img = win->grab().toImage();
    img.save(dir + "/bind-focus-" + name + ".png");
    // More than 20 pixels of that colour must lie within the focused widget.
    EXPECT_GT(ringNear(img, w), 20);
    bind.reset();
  }
}

TEST_F(BindWindowTest, DownloadOpensTheSiteDownloadPage) {
  open();
  click("download");
  ASSERT_EQ(bridge.callsOf("open_url").size(), 1u);
  EXPECT_EQ(bridge.callsOf("open_url")[0].args.value("url").toString(),
            QStringLiteral("https://www.kivomi.example/download"));
}

TEST_F(BindWindowTest, HostileServiceTextsShowAsPlainTextInsideTheWindow) {
  const QString markup = QStringLiteral("<b>粗</b><img src=x onerror=1>&amp;");
  // Mixes a line break, a tab, a control character, a terminal colour escape, a right-to-left
  // override and a line separator.
  const QString control = QStringLiteral("第一行\n第二行\t\x01\x1b[31m红\u202e反\u2028尾");
  const QString longLine = QString(10000, u'长');
  const QString longLatin = QString(10000, u'w');
  for (const QString& bad : {markup, control, longLine, longLatin}) {
    SCOPED_TRACE(bad.left(20).toStdString());
    bridge.clear();
    // The same bad text is used as the nickname, the failure message and, below, the revocation
    // reason.
    polls = {QJsonObject{{"status", "scanned"}, {"user", QJsonObject{{"nickname", bad}}}},
             QJsonObject{{"status", "failed"}, {"message", bad}}};
    open();
    // The revocation event sets the reason text before the first poll.
    emitEvent("desktop-session-revoked", QJsonObject{{"reason_text", bad}});
    win->show();
    for (int cycle = 0; cycle < 2; ++cycle) {
      loop.advance(2000);
      for (const char* name : {"reason", "who", "err-text"}) {
        auto* l = child<QLabel>(name);
        // Each label must show plain text, with no control characters, no right-to-left override
        // and at most 200 characters.
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << name;
        for (QChar ch : l->text()) {
          EXPECT_NE(ch.category(), QChar::Other_Control) << name;
          EXPECT_NE(ch, QChar(0x202e)) << name;
        }
        EXPECT_LE(l->text().size(), 200) << name;
      }
      // The window's content still fits its fixed size.
      const QSize need = win->layout()->minimumSize();
      EXPECT_LE(need.width(), 360);
      EXPECT_LE(need.height(), 470);
    }
    // After two cycles the queued answers are spent: scanned, then failed.
    EXPECT_EQ(section(), "st-error");
    win->hide();
    bind.reset();
    // Restores the default handlers before the next bad text.
    SetUp();
  }
}

// The picture reader: what qr_svg writes comes back module for module, drawn crisp at
// every ratio; anything else is refused.
TEST(QrPicture, ReadsWhatQrSvgWritesAndDrawsWholeDevicePixels) {
  for (const char* text :
       {"https://a.example/d/pet?b=1",
        "https://a.example/d/"
        "pet?b=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"}) {
    const auto qr = encodeQr(text);
    ASSERT_TRUE(qr);
    // Reads back the SVG that `qrSvgDocument` writes, and the module count must equal the
    // encoder's size.
    const auto pic = readQrSvg(qrSvgDocument(*qr));
    ASSERT_TRUE(pic) << text;
    EXPECT_EQ(pic->modules(), qr->size);
    for (qreal dpr : {1.0, 1.25, 1.5, 2.0, 3.0}) {
      SCOPED_TRACE(dpr);
      // Renders at 160 logical pixels, so the image is `int(160 * dpr)` pixels wide: 200 at a
      // ratio of 1.25.
      const QImage img = renderQr(*pic, 160, dpr);
      EXPECT_EQ(img.devicePixelRatio(), dpr);
      EXPECT_EQ(img.width(), int(160 * dpr));
      // Each module is a whole number of pixels and the leftover border is split evenly. For a
      // 200-pixel image and 29 modules: px = 6, leftover 26, off = 13.
      const int px = img.width() / qr->size;
      const int off = (img.width() - px * qr->size) / 2;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
          const QRgb c = img.pixel(x, y) & 0xffffff;
          // Every pixel must be pure black or pure white, with no blended edges.
          ASSERT_TRUE(c == 0 || c == 0xffffff) << x << "," << y;  // no blended edges
          const int mx = (x - off) / px, my = (y - off) / px;
          const bool inside = x >= off && y >= off && mx < qr->size && my < qr->size;
          // A pixel is black exactly when it falls inside the grid on a dark module.
          ASSERT_EQ(c == 0, inside && qr->at(mx, my)) << x << "," << y;
        }
    }
  }
  // Each of these SVGs must be refused: empty text, no path, unequal width and height, squares of
  // two sizes, an unclosed path, a diagonal line, a square off the origin grid, a square past the
  // width, a huge size, or a huge run.
  const std::vector<QString> bad = {
      "",
      "<svg width=\"20\" height=\"20\"></svg>",
      "<svg width=\"20\" height=\"10\"><path d=\"M0 0h2v2H0V0\"/></svg>",
      "<svg width=\"20\" height=\"20\"><path d=\"M0 0h2v2H0V0M2 0h3v3H2V0\"/></svg>",
      "<svg width=\"20\" height=\"20\"><path d=\"M0 0h2v2H0\"/></svg>",
      "<svg width=\"20\" height=\"20\"><path d=\"M0 0l2 2\"/></svg>",
      "<svg width=\"20\" height=\"20\"><path d=\"M1 0h2v2H1V0\"/></svg>",
      "<svg width=\"20\" height=\"20\"><path d=\"M20 0h2v2H20V0\"/></svg>",
      "<svg width=\"99999999999\" height=\"99999999999\"><path d=\"M0 0h2v2H0V0\"/></svg>",
      "<svg width=\"20\" height=\"20\"><path d=\"M0 0h99999999999v2H0V0\"/></svg>",
  };
  for (const QString& svg : bad) EXPECT_FALSE(readQrSvg(svg)) << svg.toStdString();
  // Two 2×2 squares on a square 20×20 canvas with a viewBox must be accepted.
  EXPECT_TRUE(
      readQrSvg("<svg width=\"20\" height=\"20\" viewBox=\"0 0 20 20\"><path "
                "d=\"M0 0h2v2H0V0M2 2h2v2H2V2\"/></svg>"));
}

}  // namespace
