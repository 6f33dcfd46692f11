#pragma once
// A line of plain text (markup is never interpreted) that elides instead of overflowing; with
// lines 2 it wraps once and elides the second line. The text is shown as plainText makes it,
// and emoji are drawn in the colour font.

#include <QLabel>
#include <QStringList>

namespace kv::views {

class TextLine final : public QLabel {
 public:
  explicit TextLine(const QString& text, QWidget* parent = nullptr, int lines = 1);
  void setLine(const QString& text);
  QString full() const { return full_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return lines_ > 1; }
  int heightForWidth(int w) const override;
  // The text as painted in the current width (elided when it does not fit).
  QStringList shownLines() const { return shownLines(contentsRect().width()); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QStringList shownLines(int width) const;
  QString full_;
  int lines_;
};

}  // namespace kv::views
