#pragma once
// Driving the program bound to the local stand-in service as a person would: the stand-in's
// control interface, the pet window found on screen, clicks that wait for the pet to take
// the mouse, and a chat answered with a quick phrase. Shared by the bound end-to-end test and
// the soak benchmark; failures come back as values, so each caller decides what they mean.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "tests/e2e/e2e_desktop.h"

namespace kv::e2e {

constexpr QSize kPetSize(260, 300);
inline const QString kPetTitle = QStringLiteral("Kivomi 桌面宠物");
// Above this line of the pet window only the bubble and the card are drawn.
constexpr int kBoxTop = 176 - 8;
constexpr QRect kPetArea(0, kBoxTop, 260, 300 - kBoxTop);
constexpr QRect kBubbleArea(0, 0, 260, kBoxTop);

// Colours of the pictures on screen.
inline const QColor kTemplateFur(0xdc, 0x74, 0x33);
inline const QColor kDogFur(104, 84, 196);
inline const QColor kHat(250, 214, 40);
inline const QColor kDot(0xe0, 0x44, 0x3a);
inline const QColor kAmber(0xff, 0xb8, 0x00);
inline const QColor kChip(0xf3, 0xf1, 0xee);

// Starts the stand-in program (KV_PET_BIN) on the test desktop against `origin`, with its home
// and data folders in `home`.
inline bool startPetProgram(QProcess& program, const QString& home, const QString& origin) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* k : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    env.insert(k, home);
  env.remove("QT_QPA_PLATFORM");
  env.insert("KV_STANDIN_ORIGIN", origin);
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(qEnvironmentVariable("KV_PET_BIN"), {});
  return program.waitForStarted(5000);
}

// The stand-in's control interface, through curl.
class StandinControl {
 public:
  QString origin;

  QJsonDocument control(const QString& what, const QJsonObject& body = {}, bool post = true) const {
    QStringList args{"-s", "-m", "10"};
    if (post) {
      args << "-X"
           << "POST"
           << "-d" << QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    args << origin + "/_control/" + what;
    return QJsonDocument::fromJson(run("curl", args, 12000).toUtf8());
  }
  // The requests that reached the service at `path` (below /api/desktopPet/).
  QJsonArray requestsTo(const QString& path) const {
    QJsonArray out;
    for (const QJsonValue& r : control("requests", {}, false).array())
      if (r.toObject().value("path").toString().startsWith("/api/desktopPet/" + path))
        out.append(r);
    return out;
  }
  // The JSON body of such a request.
  static QJsonObject bodyOf(const QJsonValue& request) {
    return QJsonDocument::fromJson(request.toObject().value("body").toString().toUtf8()).object();
  }
};

// The pet window of the running program, seen and clicked through the X server.
class PetDriver {
 public:
  QString petId, rootId;
  QString shots;       // folder for pictures of the steps; none kept when empty
  QString shotPrefix;  // put before each picture's name

  // Finds the pet window and learns what X names under the mouse where no window of ours
  // takes it. False when no pet window showed within `ms`.
  bool attach(int ms) {
    if (!waitFor([&] { return !(petId = findWindow(kPetTitle, kPetSize)).isEmpty(); }, ms))
      return false;
    if (!shots.isEmpty()) QDir().mkpath(shots);
    xdo({"mousemove", "5", "5"});
    QTest::qWait(100);
    rootId = underMouse();
    return true;
  }

  QRect pet() const { return windowRect(petId); }
  QImage petShot(const QString& name = {}) const { return shot(pet(), name); }
  QImage shot(const QRect& r, const QString& name) const {
    const QImage img = screenShot(r);
    if (!name.isEmpty() && !shots.isEmpty()) img.save(shots + "/" + shotPrefix + name + ".png");
    return img;
  }

  // Clicks (with `button`: 1 left, 3 right) at a point of the pet window once the mouse is let
  // in there and the window stood still meanwhile (the pet may be walking).
  bool clickPet(QPoint at, int button = 1) const {
    for (int attempt = 0; attempt < 8; ++attempt) {
      const QRect before = pet();
      xdo({"mousemove", QString::number(before.x() + at.x()),
           QString::number(before.y() + at.y())});
      const bool in = waitFor([&] { return underMouse() != rootId; }, 2000);
      if (in && pet().topLeft() == before.topLeft()) {
        xdo({"click", QString::number(button)});
        QTest::qWait(100);
        xdo({"mousemove", "5", "5"});
        return true;
      }
    }
    return false;
  }

  // The bubble above the pet: how much white it shows.
  static int bubbleWhite(const QImage& img) { return countColour(img, Qt::white, 4, kBubbleArea); }

  // Waits for the bubble of a lone chat notice and opens its chat with a click. Empty when the
  // chat shows its quick phrases (the picture in `chat`), else what failed. Pictures: `tag`
  // followed by chat-bubble and chat.
  QString openChat(QImage& chat, const QString& tag = {}, int bubbleMs = 20000) const {
    if (!waitFor([&] { return bubbleWhite(petShot()) > 3000; }, bubbleMs)) return "no chat bubble";
    // As a person would, click again when nothing opened: on a loaded machine the first click
    // can come before the bubble takes the mouse.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
      const QRect bubble = boxOf(petShot(tag + "chat-bubble"), Qt::white, 4, kBubbleArea);
      if (!bubble.isEmpty() && !clickPet(bubble.center())) return "the bubble took no click";
      opened = waitFor([&] { return countColour(chat = petShot(), kChip, 1) > 200; }, 6000);
    }
    if (!opened) return "no quick phrases";
    petShot(tag + "chat");
    return {};
  }

  // Waits for the bubble of a lone chat notice, opens its chat with a click and sends the
  // first quick phrase ("好的") with "发送". Empty when it was sent, else what failed.
  // Pictures: `tag` followed by chat-bubble, chat and phrase.
  QString replyWithFirstPhrase(const QString& tag = {}, int bubbleMs = 20000) const {
    QImage chat;
    if (const QString failed = openChat(chat, tag, bubbleMs); !failed.isEmpty()) return failed;
    // The first chip: the leftmost chip run on the chips' middle row.
    const QRect chips = boxOf(chat, kChip, 1);
    int chipY = -1;
    for (int y = chips.top(); y <= chips.bottom() && chipY < 0; ++y)
      if (countColour(chat, kChip, 1, QRect(0, y, kPetSize.width(), 1)) > 40) chipY = y + 6;
    if (chipY < 0) return "no chip row";
    int chipX = -1;
    for (int x = 0; x < chat.width() && chipX < 0; ++x)
      if (near(chat.pixel(x, chipY), kChip, 1)) chipX = x + 10;
    if (!clickPet({chipX, chipY})) return "the chip took no click";
    QTest::qWait(300);
    const QRect send = boxOf(petShot(tag + "phrase"), kAmber, 4);
    // At the end of its walk the pet's window reaches past the screen's edge, and the card
    // with it: then Enter in the reply field sends, as a person would do.
    if (send.isEmpty()) {
      xdo({"key", "Return"});
      return {};
    }
    if (!clickPet(send.center())) return "发送 took no click";
    return {};
  }

  // In the open chat, types `text` into the reply field as a person would and sends it with
  // Enter. Empty when it was sent, else what failed. Picture: `tag` followed by typed.
  QString replyTyped(const QString& text, const QString& tag = {}) const {
    const QRect send = boxOf(petShot(), kAmber, 4);
    if (send.isEmpty()) return "no 发送 button";
    // The reply field fills the row left of "发送"; a click in it gives the pet the keyboard.
    if (!clickPet({send.left() - 40, send.center().y()})) return "the reply field took no click";
    // Keys sent before the pet window has the keyboard would go elsewhere.
    if (!waitFor([&] { return xdo({"getwindowfocus"}) == petId; }, 5000))
      return "the pet window never took the keyboard";
    QTest::qWait(200);
    xdo({"type", "--delay", "60", text});
    QTest::qWait(300);
    petShot(tag + "typed");
    xdo({"key", "Return"});
    return {};
  }
};

}  // namespace kv::e2e
