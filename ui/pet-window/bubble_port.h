#pragma once
// What the sync loop and the other concerns of the pet window ask of the bubble and card
// views. The views themselves implement it; a concern holds a reference and never reaches
// into the widgets.

#include <QString>
#include <functional>
#include <vector>

#include "ui/api/notice_records.h"

namespace kv {

class BubblePort {
 public:
  virtual ~BubblePort() = default;

  // The notice bubble for entries to bubble now, newest first; it shrinks to the dot later.
  virtual void showBubble(const std::vector<Notice>& entries) = 0;
  // The small badge with the number of waiting entries, shown instead while asleep or quiet.
  virtual void showHeldBadge() = 0;
  // A small hint bubble; ms 0: no time limit.
  virtual void showHint(const QString& text, qint64 ms = 0) = 0;
  // The keychain and bind hints: a title, a sub-line and a button; a click opens the bind
  // window. No timer hides them.
  virtual void showBindHint(const QString& title, const QString& sub, const QString& button) = 0;
  virtual void hideBubble() = 0;
  // A small bubble (the dot, the badge or a hint) is on show.
  virtual bool smallBubbleShown() const = 0;
  // The notice card with all waiting entries (the tray's "notices").
  virtual void showNoticeCard() = 0;
  virtual void hideCard() = 0;
  // `fn` answers the user (a tray item): a card it opens takes the keyboard.
  virtual void forUser(const std::function<void()>& fn) { fn(); }
};

}  // namespace kv
