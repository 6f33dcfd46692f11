// The phone page in a real browser: headless Chromium, driven through chromedriver, opens the
// page the stand-in serves and plays the phone for the stand-in program on the test X server.
// It binds with the page's "扫码" and "确认", changes the pet's look, sends a notice and a chat
// message; the pet on the screen takes the look and shows the bubbles, and a reply typed into
// the pet's chat with xdotool shows on the page. With the stand-in stopped the page says so
// instead of waiting. Pictures of the page and the pet go to KV_SHOT_DIR.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>

#include "tests/e2e/bound_pet_driver.h"
#include "tests/support/standin_harness.h"

using namespace kv::e2e;

namespace {

const QString kBindTitle = QStringLiteral("绑定桌面宠物");
const QColor kDoneGreen(0x2f, 0xa8, 0x66);
const QColor kBlueberryFur(66, 140, 222);

// A W3C WebDriver session on chromedriver, spoken with curl; every call has a time-out.
class Browser {
 public:
  QString driver;  // http://127.0.0.1:PORT
  QString session;
  QString error;  // what went wrong last, for the test's messages

  QJsonValue call(const QString& method, const QString& path, const QJsonObject& body = {},
                  int seconds = 30) {
    QStringList args{"-s", "-m", QString::number(seconds), "-X", method};
    if (method == "POST") {
      args << "-H"
           << "Content-Type: application/json"
           << "-d" << QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    args << driver + path;
    const QJsonObject reply =
        QJsonDocument::fromJson(run("curl", args, (seconds + 5) * 1000).toUtf8()).object();
    const QJsonValue value = reply.value("value");
    if (value.isObject() && value.toObject().contains("error")) {
      error = value.toObject().value("message").toString();
      return {};
    }
    return value;
  }
  QJsonValue inSession(const QString& method, const QString& path, const QJsonObject& body = {}) {
    return call(method, "/session/" + session + path, body);
  }

  bool open(const QString& chromium, const QString& profile, const QString& url) {
    QJsonArray flags{"--headless=new", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=460,1900", "--user-data-dir=" + profile};
    // Chromium's sandbox refuses to run as root (this project's CI is root).
    if (::geteuid() == 0) flags.append("--no-sandbox");
    const QJsonObject caps{
        {"alwaysMatch",
         QJsonObject{{"browserName", "chrome"},
                     {"goog:chromeOptions", QJsonObject{{"binary", chromium}, {"args", flags}}}}}};
    session = call("POST", "/session", {{"capabilities", caps}}, 90)
                  .toObject()
                  .value("sessionId")
                  .toString();
    if (session.isEmpty()) return false;
    inSession("POST", "/url", {{"url", url}});
    return error.isEmpty();
  }
  void close() {
    if (!session.isEmpty()) call("DELETE", "/session/" + session, {}, 20);
    session.clear();
  }

  // The text of the first element for a CSS selector; null when there is none.
  QJsonValue script(const QString& js, const QJsonArray& args) {
    return inSession("POST", "/execute/sync", {{"script", js}, {"args", args}});
  }
  QString text(const QString& css) {
    return script(
               "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;",
               {css})
        .toString();
  }
  QString attribute(const QString& css, const QString& name) {
    return script(
               "const e = document.querySelector(arguments[0]);"
               "return e ? e.getAttribute(arguments[1]) : null;",
               {css, name})
        .toString();
  }
  bool shown(const QString& css) {
    return script("const e = document.querySelector(arguments[0]); return !!e && !e.hidden;", {css})
        .toBool();
  }
  QString element(const QString& css) {
    const QJsonObject found =
        inSession("POST", "/element", {{"using", "css selector"}, {"value", css}}).toObject();
    return found.isEmpty() ? QString() : found.begin().value().toString();
  }
  // Clicks as a person would: WebDriver's click scrolls the element into view first.
  bool click(const QString& css) {
    const QString id = element(css);
    if (id.isEmpty()) return false;
    error.clear();
    inSession("POST", "/element/" + id + "/click");
    return error.isEmpty();
  }
  bool type(const QString& css, const QString& text) {
    const QString id = element(css);
    if (id.isEmpty()) return false;
    error.clear();
    inSession("POST", "/element/" + id + "/value", {{"text", text}});
    return error.isEmpty();
  }
  void screenshot(const QString& file) {
    const QByteArray png =
        QByteArray::fromBase64(inSession("GET", "/screenshot").toString().toLatin1());
    QFile f(file);
    if (!png.isEmpty() && f.open(QIODevice::WriteOnly)) f.write(png);
  }
};

class PhonePageBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "needs the test X server";
    ASSERT_TRUE(home.isValid());
    const QString chromium = QStandardPaths::findExecutable("chromium");
    const QString chromedriver = QStandardPaths::findExecutable("chromedriver");
    ASSERT_FALSE(chromium.isEmpty() || chromedriver.isEmpty())
        << "needs Chromium and its driver: scripts/install-deps.sh --test installs them";

    // A sync every two seconds keeps the waits short.
    const kv::test::StandinStart s =
        kv::test::startStandin(standin, {"--pictures-here", "--poll-seconds", "2"});
    ASSERT_FALSE(s.origin.isEmpty()) << s.output.toStdString();
    service.origin = s.origin;
    shots = qEnvironmentVariable("KV_SHOT_DIR");
    if (!shots.isEmpty()) QDir().mkpath(shots);
    driver.shots = shots;
    driver.shotPrefix = QStringLiteral("phone-");

    ASSERT_TRUE(kv::e2e::startPetProgram(program, home.path(), s.origin));

    chromedriverProcess.setProcessChannelMode(QProcess::MergedChannels);
    chromedriverProcess.start(chromedriver, {"--port=0"});
    ASSERT_TRUE(chromedriverProcess.waitForStarted(5000));
    QString said;
    static const QRegularExpression port("started successfully on port (\\d+)");
    QElapsedTimer t;
    t.start();
    while (!port.match(said).hasMatch() && t.elapsed() < 30000 &&
           chromedriverProcess.waitForReadyRead(1000))
      said += QString::fromUtf8(chromedriverProcess.readAll());
    const auto m = port.match(said);
    ASSERT_TRUE(m.hasMatch()) << "chromedriver did not start: " << said.toStdString();
    browser.driver = "http://127.0.0.1:" + m.captured(1);
    ASSERT_TRUE(browser.open(chromium, home.path() + "/chromium", s.origin + "/phone"))
        << "no browser session: " << browser.error.toStdString();
    ASSERT_TRUE(driver.attach(20000)) << "no pet window";
  }

  void TearDown() override {
    if (!shots.isEmpty() && !browser.session.isEmpty())
      browser.screenshot(shots + "/phone-page-end.png");
    browser.close();
    chromedriverProcess.kill();
    chromedriverProcess.waitForFinished(5000);
    // A browser the driver left behind: ours alone carry this profile folder.
    const QString profile = "--user-data-dir=" + home.path() + "/chromium";
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
      QFile cmdline("/proc/" + pid + "/cmdline");
      if (pid.toInt() > 0 && cmdline.open(QIODevice::ReadOnly) &&
          cmdline.readAll().contains(profile.toUtf8()))
        ::kill(pid.toInt(), SIGKILL);
    }
    program.kill();
    program.waitForFinished(5000);
    standin.kill();
    standin.waitForFinished(5000);
  }

  QJsonObject state() { return service.control("state", {}, false).object(); }
  QString bindWindow() const { return findWindow(kBindTitle); }
  int petColour(QColor c) { return countColour(driver.petShot(), c, 12, kPetArea); }
  // Waits until the page's text for `css` contains `part`.
  bool pageShows(const QString& css, const QString& part, int ms) {
    return waitFor([&] { return browser.text(css).contains(part); }, ms);
  }
  void pageShot(const QString& name) {
    if (!shots.isEmpty()) browser.screenshot(shots + "/phone-page-" + name + ".png");
  }

  QTemporaryDir home;
  QProcess standin, program, chromedriverProcess;
  StandinControl service;
  PetDriver driver;
  Browser browser;
  QString shots;
};

TEST_F(PhonePageBrowser, BindsSendsNoticeChatAndLookAndShowsThePetsReply) {
  // The bind window opens by itself on a first start; the page shows its code.
  ASSERT_TRUE(waitFor([&] { return !state().value("last_code").toString().isEmpty(); }, 30000))
      << "the program asked for no bind code";
  const QString code = state().value("last_code").toString();
  ASSERT_TRUE(pageShows("#bind-code", code, 15000)) << browser.text("#bind-code").toStdString();
  EXPECT_TRUE(pageShows("#bind-status", QStringLiteral("等待扫码"), 5000));
  pageShot("1-code");

  // "扫码", then "确认": the page and the stand-in agree, and the bind window is done.
  ASSERT_TRUE(browser.click("#scan")) << browser.error.toStdString();
  ASSERT_TRUE(waitFor([&] { return browser.attribute("#bind-status", "data-status") == "scanned"; },
                      10000));
  ASSERT_TRUE(browser.click("#confirm")) << browser.error.toStdString();
  ASSERT_TRUE(pageShows("#bound", QStringLiteral("已绑定"), 10000))
      << browser.text("#bound").toStdString();
  ASSERT_TRUE(waitFor(
      [&] {
        const QString id = bindWindow();
        return !id.isEmpty() && countColour(screenShot(windowRect(id)), kDoneGreen, 6) > 1500;
      },
      20000))
      << "the bind window never showed it was bound";
  const QRect bind = windowRect(bindWindow());
  const QRect ok = boxOf(screenShot(bind), kAmber, 6);
  ASSERT_FALSE(ok.isEmpty()) << "no 好的 button";
  xdo({"mousemove", QString::number(bind.x() + ok.center().x()),
       QString::number(bind.y() + ok.center().y())});
  xdo({"click", "1"});
  EXPECT_TRUE(waitFor([&] { return bindWindow().isEmpty(); }, 5000)) << "bind window stayed";
  ASSERT_TRUE(waitFor([&] { return petColour(kDogFur) > 300; }, 30000))
      << "the account's pet never showed";
  EXPECT_TRUE(pageShows("#conn", QStringLiteral("秒前来同步过"), 10000))
      << browser.text("#conn").toStdString();

  // A new look from the page: the stand-in serves its sheet and the pet on screen wears it.
  ASSERT_TRUE(browser.click("[data-look=lanmei]")) << browser.error.toStdString();
  ASSERT_TRUE(waitFor(
      [&] {
        const QImage img = driver.petShot();
        return countColour(img, kBlueberryFur, 12, kPetArea) > 300 &&
               countColour(img, kDogFur, 12, kPetArea) == 0;
      },
      30000))
      << "the pet did not take the new look";
  driver.petShot("look");
  const QJsonObject pictures = state().value("pictures").toObject();
  EXPECT_TRUE(pictures.contains("pets/lanmei/sheet.png") ||
              pictures.contains("pets/lanmei/sheet-small.png"))
      << QJsonDocument(pictures).toJson().toStdString();
  EXPECT_EQ(browser.attribute("[data-look=lanmei]", "aria-pressed"), "true");

  // The account's first notices are read on the phone: once their bubble has shrunk to the
  // dot, it goes with the next sync.
  ASSERT_TRUE(waitFor([&] { return PetDriver::bubbleWhite(driver.petShot()) < 1500; }, 20000));
  ASSERT_TRUE(browser.click("#readall"));
  ASSERT_TRUE(waitFor([&] { return PetDriver::bubbleWhite(driver.petShot()) < 100; }, 20000))
      << "the bubble of the read notices stayed";
  ASSERT_TRUE(waitFor([&] { return browser.text("#unread") == "0"; }, 5000));

  // A notice from the page bubbles on the desktop.
  ASSERT_TRUE(browser.click("#notice-order"));
  ASSERT_TRUE(waitFor([&] { return PetDriver::bubbleWhite(driver.petShot()) > 3000; }, 20000))
      << "no bubble for the notice";
  driver.petShot("notice-bubble");
  ASSERT_TRUE(waitFor([&] { return browser.text("#unread") == "1"; }, 5000));
  ASSERT_TRUE(waitFor([&] { return PetDriver::bubbleWhite(driver.petShot()) < 1500; }, 20000));
  ASSERT_TRUE(browser.click("#readall"));
  ASSERT_TRUE(waitFor([&] { return PetDriver::bubbleWhite(driver.petShot()) < 100; }, 20000));

  // A chat message from the page, with full content on this computer so that it can answer:
  // the reply typed into the pet's chat shows on the page.
  ASSERT_TRUE(browser.click("#level-full"));
  ASSERT_TRUE(
      waitFor([&] { return browser.attribute("#level-full", "aria-pressed") == "true"; }, 5000));
  ASSERT_TRUE(browser.type("#chat-text", QStringLiteral("周末一起去爬山吗？")));
  ASSERT_TRUE(browser.click("#chat-send"));
  QImage chat;
  const QString opened = driver.openChat(chat, "", 20000);
  ASSERT_TRUE(opened.isEmpty()) << opened.toStdString();
  // Latin letters: xdotool types other scripts through a keyboard map it changes on the fly,
  // and a program may read the first key under the old map.
  const QString reply = QStringLiteral("ok, see you at 8:00");
  const QString typed = driver.replyTyped(reply);
  ASSERT_TRUE(typed.isEmpty()) << typed.toStdString();
  ASSERT_TRUE(pageShows("#replies", reply, 15000))
      << "the page shows: " << browser.text("#replies").toStdString();
  EXPECT_TRUE(browser.text("#replies").contains(QStringLiteral("阿花")));
  pageShot("2-reply");

  // Unbound again before the end: the token it stored would otherwise stay in the session's
  // keyring, and the next program of this build there would start bound.
  service.control("requests/clear", {});
  service.control("revoke", {});
  ASSERT_TRUE(
      waitFor([&] { return !service.control("requests", {}, false).array().isEmpty(); }, 15000))
      << "no request reached the revoked binding";
  waitFor([] { return false; }, 1500);  // the answer clears the stored token

  // The stand-in stops: the page says so, and a button answers instead of spinning.
  standin.kill();
  standin.waitForFinished(5000);
  ASSERT_TRUE(waitFor([&] { return browser.shown("#offline"); }, 15000))
      << "the page did not notice that the stand-in stopped";
  EXPECT_TRUE(browser.text("#offline").contains(QStringLiteral("连不上本机的演示服务")));
  ASSERT_TRUE(browser.click("#notice-order"));
  EXPECT_TRUE(waitFor(
      [&] {
        return browser.text("#toast").contains(QStringLiteral("连不上")) &&
               browser.attribute("#notice-order", "class") != "busy" &&
               browser.script("return document.querySelector('#notice-order').disabled;", {})
                       .toBool() == false;
      },
      10000))
      << "the button did not come back: " << browser.text("#toast").toStdString();
  pageShot("3-offline");
}

}  // namespace
