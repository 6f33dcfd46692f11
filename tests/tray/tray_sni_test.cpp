// Where the desktop has a status-notifier host (KDE, GNOME with the AppIndicator extension,
// most panels), the program's tray icon is an item on D-Bus instead of an XEmbed window.
// This test plays the host's watcher on the private session bus, then drives the program's
// item as a host does: its menu (dbusmenu) read and clicked, its Activate call.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace {

class Watcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const { return items_; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& msg) {
    items_ << (service.startsWith('/') ? msg.service() : service);
    emit StatusNotifierItemRegistered(items_.last());
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);  // a failure's text shows in the output
  p.start(program, args);
  // Pump our own bus meanwhile: the watcher lives in this process.
  while (!p.waitForFinished(20)) {
    QCoreApplication::processEvents();
    if (p.state() == QProcess::NotRunning) break;
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

template <class F>
bool waitFor(F done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (done()) return true;
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  return done();
}

bool petVisible() {
  return !run("xdotool", {"search", "--onlyvisible", "--name", "^Kivomi 桌面宠物$"})
              .trimmed()
              .isEmpty();
}

}  // namespace

TEST(TraySni, TheItemsMenuAndActivateWorkThroughAStatusNotifierHost) {
  for (const char* tool : {"gdbus", "xdotool"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is missing";
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || qEnvironmentVariableIsEmpty("DISPLAY"))
    GTEST_SKIP() << "needs the test desktop's session bus and X server";
  Watcher watcher;
  ASSERT_TRUE(bus.registerObject("/StatusNotifierWatcher", &watcher,
                                 QDBusConnection::ExportAllSlots |
                                     QDBusConnection::ExportAllProperties |
                                     QDBusConnection::ExportAllSignals));
  ASSERT_TRUE(bus.registerService("org.kde.StatusNotifierWatcher"));

  QProcess pet;
  pet.setProcessChannelMode(QProcess::ForwardedChannels);
  pet.start(qEnvironmentVariable("KV_PET_BIN"), {});
  ASSERT_TRUE(pet.waitForStarted());
  ASSERT_TRUE(waitFor([&] { return !watcher.items().isEmpty(); })) << "no item registered";
  const QString item = watcher.items().first();
  ASSERT_TRUE(waitFor(petVisible));

  // The menu as the host reads it: our rows in order, the accelerators beside them.
  QString layout;
  ASSERT_TRUE(waitFor([&] {
    layout = run("gdbus", {"call", "--session", "--dest", item, "--object-path", "/MenuBar",
                           "--method", "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "[]"});
    return layout.contains("退出桌面宠物");
  })) << layout.toStdString();
  QStringList labels;
  static const QRegularExpression label(R"('label': <'([^']*)'>)");
  for (auto it = label.globalMatch(layout); it.hasNext();) labels << it.next().captured(1);
  EXPECT_EQ(labels, (QStringList{"还没有绑定账号", "扫码绑定…", "隐藏／显示宠物", "勿扰 1 小时",
                                 "勿扰到明早 8 点", "让它回到主屏幕", "设置…", "检查更新",
                                 "退出桌面宠物"}));
  EXPECT_EQ(layout.count("'type': <'separator'>"), 3) << layout.toStdString();
  for (const char* keys : {"'Control', 'Alt', 'P'", "'Control', ','", "'Control', 'Q'"})
    EXPECT_TRUE(layout.contains(QString("'shortcut': <[[%1]]>").arg(keys))) << keys;

  // The host's click on the item: the pet hides, the next one shows it.
  auto activate = [&] {
    bus.asyncCall(QDBusMessage::createMethodCall(item, "/StatusNotifierItem",
                                                 "org.kde.StatusNotifierItem", "Activate")
                  << 10 << 10);
  };
  activate();
  EXPECT_TRUE(waitFor([] { return !petVisible(); })) << "Activate did not hide the pet";
  activate();
  EXPECT_TRUE(waitFor(petVisible)) << "Activate did not show the pet again";

  // The host's click on the quit row ends the program with 0. The menu is made anew on every
  // tray update, with new row ids, so a host reads the current layout before it clicks, as it
  // would on the menu's LayoutUpdated signal.
  const QRegularExpression quitRow(R"(\((\d+), \{[^}]*'label': <'退出桌面宠物'>)");
  for (int attempt = 0; attempt < 5 && pet.state() != QProcess::NotRunning; ++attempt) {
    layout = run("gdbus", {"call", "--session", "--dest", item, "--object-path", "/MenuBar",
                           "--method", "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "[]"});
    const auto m = quitRow.match(layout);
    ASSERT_TRUE(m.hasMatch()) << layout.toStdString();
    run("gdbus", {"call", "--session", "--dest", item, "--object-path", "/MenuBar", "--method",
                  "com.canonical.dbusmenu.Event", m.captured(1), "clicked", "<0>", "0"});
    waitFor([&] { return pet.state() == QProcess::NotRunning; }, 3000);
  }
  ASSERT_TRUE(waitFor([&] { return pet.state() == QProcess::NotRunning; }));
  EXPECT_EQ(pet.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(pet.exitCode(), 0);
}

#include "tray_sni_test.moc"
