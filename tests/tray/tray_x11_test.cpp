// The program in a real XEmbed tray (trayer) on the test X server, driven like a user with
// xdotool: the icon shows, a left click hides and shows the pet, a right click opens the menu
// and its quit item ends the process with code 0. Screenshots go to KV_SCREENSHOT_DIR.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace {

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(10000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

struct Box {
  QString id;
  int w = 0, h = 0, x = 0, y = 0;
};

// Windows of the program, from the X server's own tree: id, size and place on the screen.
std::vector<Box> programWindows() {
  std::vector<Box> out;
  static const QRegularExpression line(
      R"(^\s*(0x[0-9a-f]+) ".*": \("kivomi-desktop-pet" [^)]*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
  for (const QString& l : run("xwininfo", {"-root", "-tree"}).split('\n')) {
    const auto m = line.match(l);
    if (m.hasMatch())
      out.push_back({m.captured(1), m.captured(2).toInt(), m.captured(3).toInt(),
                     m.captured(4).toInt(), m.captured(5).toInt()});
  }
  return out;
}

bool viewable(const QString& id) {
  return run("xwininfo", {"-id", id}).contains("Map State: IsViewable");
}

template <class F>
bool waitFor(F done, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (done()) return true;
    QThread::msleep(50);
  }
  return done();
}

class TrayScene : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"trayer", "xdotool", "xwininfo"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is missing";
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server";
    trayer.start("trayer", {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width",
                            "240", "--heighttype", "pixel", "--height", "44", "--transparent",
                            "false", "--SetDockType", "true"});
    ASSERT_TRUE(trayer.waitForStarted());
    ASSERT_TRUE(waitFor([] {
      return !run("xdotool", {"search", "--classname", "trayer"}).isEmpty();
    }));
    pet.setProcessChannelMode(QProcess::ForwardedChannels);
    pet.start(qEnvironmentVariable("KV_PET_BIN"), {});
    ASSERT_TRUE(pet.waitForStarted());
  }
  void TearDown() override {
    for (QProcess* p : {&pet, &trayer}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->kill();
      p->waitForFinished(5000);
    }
  }

  void screenshot(const QString& name) {
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    run("import", {"-window", "root", dir + "/" + name + ".png"});
  }
  void click(const Box& at, int button) {
    run("xdotool", {"mousemove", QString::number(at.x + at.w / 2), QString::number(at.y + at.h / 2),
                    "click", QString::number(button)});
  }

  QProcess trayer, pet;
};

}  // namespace

TEST_F(TrayScene, IconTogglesThePetAndItsMenuQuitsWithZero) {
  // The pet window (260 x 300) and the icon the tray host embedded (within its 44 px bar).
  Box petWin, icon;
  ASSERT_TRUE(waitFor([&] {
    for (const Box& b : programWindows()) {
      if (b.w == 260 && b.h == 300) petWin = b;
      if (b.w <= 44 && b.h <= 44 && b.w > 4 && b.y < 44) icon = b;
    }
    return !petWin.id.isEmpty() && !icon.id.isEmpty() && viewable(petWin.id) && viewable(icon.id);
  })) << "the icon never appeared in the tray";
  QThread::msleep(500);
  screenshot("tray-icon");

  // The click counts when the left button is released, not when it goes down.
  run("xdotool", {"mousemove", QString::number(icon.x + icon.w / 2),
                  QString::number(icon.y + icon.h / 2), "mousedown", "1"});
  QThread::msleep(500);
  EXPECT_TRUE(viewable(petWin.id)) << "the press alone did something";
  run("xdotool", {"mouseup", "1"});
  EXPECT_TRUE(waitFor([&] { return !viewable(petWin.id); })) << "a left click hides the pet";
  QThread::msleep(300);
  click(icon, 1);
  EXPECT_TRUE(waitFor([&] { return viewable(petWin.id); })) << "the next left click shows it";
  // A double click is one click of ours: the release that ends it does nothing more.
  QThread::msleep(600);
  run("xdotool", {"click", "--repeat", "2", "--delay", "60", "1"});
  EXPECT_TRUE(waitFor([&] { return !viewable(petWin.id); })) << "a double click hides the pet";
  QThread::msleep(800);
  EXPECT_FALSE(viewable(petWin.id)) << "the double click's second release showed it again";
  QThread::msleep(300);
  click(icon, 1);
  EXPECT_TRUE(waitFor([&] { return viewable(petWin.id); }));

  // The menu opens on the right button: a new window of ours, below the bar.
  auto menuOpen = [&] {
    for (const Box& b : programWindows())
      if (b.y >= 0 && b.h > 200 && b.w < 400 && b.x < 400 && viewable(b.id)) return true;
    return false;
  };
  QThread::msleep(300);
  click(icon, 3);
  ASSERT_TRUE(waitFor(menuOpen)) << "no menu after a right click";
  QThread::msleep(500);
  screenshot("tray-menu");
  // The header is disabled: the first two steps down reach "扫码绑定…", "隐藏／显示宠物".
  run("xdotool", {"key", "Down", "Down", "Return"});
  EXPECT_TRUE(waitFor([&] { return !viewable(petWin.id) && !menuOpen(); }))
      << "the menu's toggle item hides the pet";

  QThread::msleep(300);
  click(icon, 3);
  ASSERT_TRUE(waitFor(menuOpen)) << "no menu after a right click";
  // Up from the top wraps to the last item, "退出桌面宠物".
  run("xdotool", {"key", "Up", "Return"});
  ASSERT_TRUE(pet.waitForFinished(10000)) << "quit did not end the program";
  EXPECT_EQ(pet.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(pet.exitCode(), 0);
}
