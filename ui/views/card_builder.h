#pragma once
// Builds a card's content top to bottom: a header with an optional close cross, rows, an
// action bar with a primary, plain and ghost buttons, and notes. Every rebuild starts a new
// generation; an answer that arrives later checks its ticket before it touches the card.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QFrame;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kv::views {

class Row;
class TextLine;

// Taken when a request leaves, checked when its answer comes.
class CardTicket {
 public:
  CardTicket() = default;
  // The card it was taken from has not been rebuilt, hidden or destroyed since.
  bool valid() const;

 private:
  friend class CardBuilder;
  CardTicket(std::weak_ptr<const quint64> generation, quint64 at)
      : generation_(std::move(generation)), at_(at) {}
  std::weak_ptr<const quint64> generation_;
  quint64 at_ = 0;
};

// A button of a card: its text and what a click on it does.
struct CardAction {
  QString text;
  std::function<void()> click;
};

class CardBuilder {
 public:
  // Builds into `frame`, which gets a vertical layout; the frame's parent owns it.
  explicit CardBuilder(QFrame* frame);

  QFrame* frame() const { return frame_; }
  QVBoxLayout* layout() const { return layout_; }

  // Starts new content, hidden until shown again: the old content goes, the classes and the
  // width are set, and tickets taken before no longer pass.
  void clear(const QString& cls, int width);
  // The card was hidden or given up: tickets taken before no longer pass.
  void retire();
  CardTicket ticket() const { return {generation_, *generation_}; }

  // The header: an optional icon, the title and, when `close` is set, the close cross "✕". The
  // title names the card for screen readers.
  QWidget* header(const QString& icon, const QString& title, std::function<void()> close = {});
  // A row: a 22 px icon square (classes "rico" and `iconCls`), a line of text and, unless
  // `sub` is null, a grey second line; a click anywhere on it outside its own button runs
  // `click`, and then it is a button to the keyboard and screen readers. With a `trailing` text, a
  // round button at the right.
  Row* row(const QString& iconCls, const QString& icon, const QString& text, const QString& sub,
           std::function<void()> click, const CardAction& trailing = {});
  // The action bar: the first button primary, the others plain, then the ghost button at the
  // right, on a line of its own when the row has no room for it.
  QWidget* actionBar(const std::vector<CardAction>& buttons, const CardAction& ghost = {});
  // A grey note of up to three lines.
  TextLine* note(const QString& text, const QString& cls = QStringLiteral("chat-note"));
  // A part the content built itself, at the end or right after `after` (at the end when
  // `after` is not in the card).
  void add(QWidget* w);
  void insertAfter(QWidget* after, QWidget* w);

  // A card's button: Tab reaches it once the card has the keyboard (the pet window never takes
  // it by itself), Enter or Space presses it, a click leaves the focus where it was.
  static QPushButton* button(QWidget* parent, const QString& text, const QString& cls,
                             std::function<void()> click);
  // The close cross "✕" (object name "x"), named "关闭" for screen readers. Escape presses it.
  static QPushButton* closeCross(QWidget* parent, std::function<void()> close);

 private:
  QFrame* frame_;
  QVBoxLayout* layout_;
  std::shared_ptr<quint64> generation_ = std::make_shared<quint64>(0);
};

}  // namespace kv::views
