#pragma once
// The bubbles about the account's notices and its binding: the notice bubble that shrinks to
// the dot, the held badge, the small hint and the bind hint. A click on any of them shows
// what waits: on an unbound computer the bind window, otherwise the notice card or the chat.

#include <QString>
#include <vector>

#include "ui/api/notice_records.h"
#include "ui/pet-window/view_content.h"

namespace kv {

class NoticeCard;
class PetNotices;
class PetViews;
class PetWindow;

class WaitingBubble : public BubbleContent {
 public:
  WaitingBubble(PetViews& views, PetWindow& pet, NoticeCard& card)
      : views_(views), pet_(pet), card_(card) {}
  void clicked() override;

 protected:
  PetViews& views_;
  PetWindow& pet_;
  NoticeCard& card_;
};

class NoticeBubble final : public WaitingBubble {
 public:
  using WaitingBubble::WaitingBubble;
  ViewKind kind() const override { return ViewKind::notice; }
  // The entries to bubble now, newest first: their summary, the pet reacting, and after
  // BUBBLE_MS the red dot, which stays until something hides or replaces it.
  void show(const std::vector<Notice>& entries);

 private:
  void shrink();
};

class HeldBadge final : public WaitingBubble {
 public:
  HeldBadge(PetViews& views, PetWindow& pet, NoticeCard& card, const PetNotices& notices)
      : WaitingBubble(views, pet, card), notices_(notices) {}
  ViewKind kind() const override { return ViewKind::heldBadge; }
  // "🔔" and the number of waiting entries; it wakes nobody and has no timer.
  void show();

 private:
  const PetNotices& notices_;
};

class Hint final : public WaitingBubble {
 public:
  using WaitingBubble::WaitingBubble;
  ViewKind kind() const override { return ViewKind::hint; }
  // Hides after `ms` when above 0; with 0 a timer left from earlier content keeps running.
  void show(const QString& text, qint64 ms);
};

class BindHint final : public WaitingBubble {
 public:
  using WaitingBubble::WaitingBubble;
  ViewKind kind() const override { return ViewKind::bindHint; }
  // A title, a sub-line and a button part; no timer hides it.
  void show(const QString& title, const QString& sub, const QString& button);
};

}  // namespace kv
