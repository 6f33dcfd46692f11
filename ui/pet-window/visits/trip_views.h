#pragma once
// The contents of trips in the pet window's views: the card to choose a friend to visit, the
// trip note left at the screen edge while the pet is away, and the report on its return.

#include <QObject>
#include <QString>

#include "ui/api/service_records.h"
#include "ui/pet-window/view_content.h"
#include "ui/views/card_builder.h"

namespace kv {

class PetViews;
class PetWindow;

class TripFriendsCard final : public QObject, public CardContent {
  Q_OBJECT

 public:
  static constexpr int ROWS = 6;

  explicit TripFriendsCard(PetViews& views) : views_(views) {}
  ViewKind kind() const override { return ViewKind::tripCard; }
  void closed() override { emit closedNow(); }

  // "去谁家串门？" while the friends are asked for; false when the card could not be had.
  bool showAsking();
  // The friends, each with a way to go when a trip can start.
  void render(const TripFriends& friends);
  // Only a header: "准备出门…" while the trip is asked for, or a failure with the cross.
  void showHeader(const QString& title, bool closable);
  // Taken when a request leaves: its answer may touch the card only while this holds.
  views::CardTicket ticket() const;

 signals:
  void startAsked(qint64 hostPetId);
  // Hidden, or given to another content.
  void closedNow();

 private:
  views::CardBuilder* take();

  PetViews& views_;
};

// The trip note and the report share the class "bubble trip": a click calls an away pet home,
// and otherwise puts the bubble away.
class TripBubble final : public QObject, public BubbleContent {
  Q_OBJECT

 public:
  static constexpr int MIN_W = 220, MAX_W = 250;
  static constexpr double NOTE_BOTTOM = 8;  // above the window's bottom
  static constexpr qint64 REPORT_MS = 15000;

  TripBubble(PetViews& views, PetWindow& pet) : views_(views), pet_(pet) {}
  ViewKind kind() const override { return ViewKind::trip; }
  void clicked() override;

  // "🎒", where the pet went and when it comes back, and "叫它回家".
  bool showNote(const TripState& trip);
  // "🏠" and what the trip brought; it goes after REPORT_MS.
  bool showReport(const TripState& report);

 signals:
  void recallAsked();

 private:
  PetViews& views_;
  PetWindow& pet_;
};

}  // namespace kv
