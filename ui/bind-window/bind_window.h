#pragma once
// The bind window's controller: a QR code to scan with the phone app, the binding followed by
// polling the service, the device token stored, and `desktop-bound` told to the other windows.
// Five state sections (`st-wait`, `st-scanned`, `st-done`, `st-expired`, `st-error`), one
// visible at a time, under an optional reason bar.

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "common/loop.h"
#include "common/random.h"
#include "ui/api/client.h"
#include "ui/bind-window/qr_picture.h"

class QLabel;
class QCheckBox;

namespace kv {

// A QR box: 180 px, 10 px inside margin, thin rounded border; the picture drawn at the
// window's device pixel ratio each time it is painted.
class QrBox final : public QWidget {
 public:
  explicit QrBox(QWidget* parent, qreal opacity = 1.0);
  void setPicture(std::optional<QrPicture> pic);
  const std::optional<QrPicture>& picture() const { return pic_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<QrPicture> pic_;
  qreal opacity_;
  QImage cache_;  // for the ratio it was drawn at
};

class BindWindow final : public QObject {
 public:
  enum class State { Wait, Scanned, Done, Expired, Error };

  enum class Start { Now, Later };
  // Builds the content into `window` (the host's bind window) and starts the page. With
  // Start::Later nothing is built or asked for until start() or the window first shows.
  BindWindow(QWidget* window, Native& native, Loop& loop, Rand rand, Start when = Start::Now);
  ~BindWindow() override;

  // Starts the page once: unbound, it is built and asks for a code so that one is ready when
  // the window opens; bound, it waits to be built until the window shows.
  void start();
  bool built() const { return built_; }

  State state() const { return state_; }
  bool polling() const { return timer_ != 0 || inFlight_; }

  static constexpr int kQrBox = 180;
  static constexpr int kMinPollSeconds = 2;
  static constexpr int kMaxPollSeconds = 3600;  // keeps a wild value from overflowing the clock
  // The service's poll interval in seconds, as milliseconds within those bounds; fractions stay.
  static qint64 pollIntervalMs(double seconds);

 private:
  void build();
  void ensureBuilt();
  void fresh(const QString& reason);
  void cycle();
  void step();
  void onPoll(const ApiResult<BindPollResult>& r);
  void stopPolling();
  void finish(const QString& nickname);
  void setDoneWho(const QString& nickname);
  void show(State s, const QString& errText = {});
  void showExpired(const QString& title);
  void refreshCountdown();
  void onShown();
  void onRevoked(const QJsonValue& payload);
  void onOk();
  void onPrefs();
  void onDownload();

  std::unique_ptr<QWidget> owned_;
  QPointer<QWidget> window_;
  Native& native_;
  Loop& loop_;
  ApiClient client_;

  State state_ = State::Wait;
  std::optional<BindTicket> ticket_;
  qint64 expiresAt_ = 0;  // wall-clock milliseconds
  qint64 intervalMs_ = kMinPollSeconds * 1000;
  TimerId timer_ = 0;
  bool inFlight_ = false;  // a poll request awaits its answer
  bool creating_ = false;  // a new code is being asked for
  bool built_ = false, started_ = false;
  bool doneWhenBuilt_ = false;  // bound at start: the page says so once it exists
  quint64 gen_ = 0;             // bumped whenever a code or its poll chain ends; stale answers drop

  QLabel* reason_ = nullptr;
  QWidget* sections_[5] = {};
  QrBox* qr_ = nullptr;
  QrBox* qr2_ = nullptr;
  QLabel* left_ = nullptr;
  QLabel* who_ = nullptr;
  QLabel* doneWho_ = nullptr;
  QLabel* donePre_[2] = {};  // the words before and after the nickname
  QCheckBox* autostart_ = nullptr;
  QLabel* expTitle_ = nullptr;
  QLabel* errText_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv
