#pragma once
// The contents of visits in the pet window's views: the bubble of visits held while it was
// quiet, and the card that lists them with a way to visit back.

#include <QObject>
#include <vector>

#include "ui/api/service_records.h"
#include "ui/pet-window/view_content.h"

namespace kv {

class PetViews;
class PetWindow;

class HeldVisitsBubble final : public QObject, public BubbleContent {
  Q_OBJECT

 public:
  static constexpr int MIN_W = 210, MAX_W = 250;

  explicit HeldVisitsBubble(PetViews& views) : views_(views) {}
  ViewKind kind() const override { return ViewKind::visits; }
  void clicked() override { emit opened(); }

  // "🏠", how many came and who; no timer hides it. False when another bubble is on show.
  bool show(const std::vector<VisitRecord>& held);

 signals:
  void opened();

 private:
  PetViews& views_;
};

class VisitsCard final : public QObject, public CardContent {
  Q_OBJECT

 public:
  static constexpr int ROWS = 6;

  explicit VisitsCard(PetViews& views) : views_(views) {}
  ViewKind kind() const override { return ViewKind::visitsCard; }

  // The first ROWS visits, each with "回访"; false when the card could not be had.
  bool show(const std::vector<VisitRecord>& visits);

 signals:
  void revisitAsked(qint64 userId);

 private:
  PetViews& views_;
};

}  // namespace kv
