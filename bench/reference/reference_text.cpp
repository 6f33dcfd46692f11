// The yardsticks for the pet's memory and first frame: a minimal Qt window, and (--text) the
// same window showing one line of Chinese text in regular and bold with one colour emoji, as a
// bubble does. What both pay is Qt's and the fonts'; the pet's own cost is the difference.
// --first-paint prints the wall clock (ms since the epoch) at the first paint and ends.
#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

class Ref : public QWidget {
 public:
  Ref(bool text, bool firstPaint) : text_(text), firstPaint_(firstPaint) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(260, 120);
    move(1400, 700);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(rect().adjusted(4, 4, -4, -4), 14, 14);
    if (text_) {
      QFont f = font();
      f.setPixelSize(13);
      p.setPen(QColor(40, 40, 40));
      p.setFont(f);
      p.drawText(QPoint(18, 44), QStringLiteral("小林 邀请你周六去玩飞盘 🐶"));
      f.setBold(true);
      p.setFont(f);
      p.drawText(QPoint(18, 76), QStringLiteral("活动提醒"));
    }
    if (firstPaint_ && !reported_) {
      reported_ = true;
      std::printf("first paint %lld\n",
                  static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
  }

 private:
  bool text_, firstPaint_, reported_ = false;
};

int main(int argc, char** argv) {
  bool text = false, firstPaint = false;
  for (int i = 1; i < argc; ++i) {
    text = text || std::strcmp(argv[i], "--text") == 0;
    firstPaint = firstPaint || std::strcmp(argv[i], "--first-paint") == 0;
  }
  QApplication app(argc, argv);
  Ref r(text, firstPaint);
  r.show();
  return app.exec();
}
