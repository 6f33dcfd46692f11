// The yardstick for the pet's CPU figures: a minimal transparent Qt window that moves and
// repaints a 128 x 112 sprite every 16 ms, the naive way.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

class Ref : public QWidget {
 public:
  Ref() {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(260, 300);
    sprite_ = QImage(128, 112, QImage::Format_ARGB32_Premultiplied);
    sprite_.fill(QColor(220, 110, 60));
    connect(&timer_, &QTimer::timeout, this, [this] {
      x_ = (x_ + 1) % 800;
      move(200 + x_, 600);
      ++frame_;
      update();
    });
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.start(16);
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
  QApplication app(argc, argv);
  Ref r;
  r.show();
  return app.exec();
}
