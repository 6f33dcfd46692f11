// The yardsticks for the pet's CPU figures. By default a minimal transparent Qt window that
// moves and repaints a 128 x 112 sprite every 16 ms, the naive way. With --resting it does
// what a resting pet's pace asks of any Qt program and no more: a tick every 100 ms, and a
// 94 x 80 repaint every third tick (a lying pet's breath), with the pet's X settings.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstring>

class Ref : public QWidget {
 public:
  explicit Ref(bool resting) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(260, 300);
    sprite_ = QImage(128, 112, QImage::Format_ARGB32_Premultiplied);
    sprite_.fill(QColor(220, 110, 60));
    if (resting) {
      move(1500, 700);
      connect(&timer_, &QTimer::timeout, this, [this] {
        if (++frame_ % 3 == 0) update(66, 184, 94, 80);
      });
    } else {
      connect(&timer_, &QTimer::timeout, this, [this] {
        x_ = (x_ + 1) % 800;
        move(200 + x_, 600);
        ++frame_;
        update();
      });
    }
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.start(resting ? 100 : 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(66 + (frame_ % 2), 184, sprite_);
  }

 private:
  QTimer timer_;
  QImage sprite_;
  int x_ = 0, frame_ = 0;
};

int main(int argc, char** argv) {
  const bool resting = argc > 1 && std::strcmp(argv[1], "--resting") == 0;
  // As the pet sets it: small repaints are cheaper sent than shared.
  if (resting && !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  QApplication app(argc, argv);
  Ref r(resting);
  r.show();
  return app.exec();
}
