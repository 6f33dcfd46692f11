#pragma once
// The card of one guest (`vcard`): who came, what it did, phrases for a trip guest, and the
// actions pat, flower and revisit. Saying a result replaces the content for a moment.

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QString>

#include "common/loop.h"
#include "ui/actor/hit_reporter.h"
#include "ui/api/client.h"
#include "ui/views/card_builder.h"
class QWidget;

namespace kv::visitor {

// What the card reads of the guests on screen.
class GuestLookup {
 public:
  virtual ~GuestLookup() = default;
  // The guest's visit; null once the guest is gone.
  virtual const VisitRecord* visitOf(quint64 guest) const = 0;
  // The guest is drawn with its own look (it can be patted and given a flower).
  virtual bool drawn(quint64 guest) const = 0;
};

class VisitorCard final : public QObject, public actor::HitSource {
  Q_OBJECT

 public:
  static constexpr int WIDTH = 236;
  static constexpr double ABOVE_BOX = 12;  // between the card's bottom and the box's top
  static constexpr double TOP_MIN = 4;

  VisitorCard(QWidget* window, ApiClient& api, Loop& loop, const GuestLookup& guests,
              double windowW, double windowH);
  ~VisitorCard() override;

  // Opens the card of `guest`, above a box `boxH` high.
  void show(quint64 guest, double boxH);
  void hide();
  bool shown() const;
  quint64 guest() const { return guest_; }
  QFrame* frame() const { return frame_.data(); }

  std::vector<QRectF> hitRects() const override;

 signals:
  // A pat or a flower: the guest plays happy from now.
  void happyAsked(quint64 guest);
  // A phrase was left for this trip guest: one message per trip.
  void phrasesUsed(quint64 guest);

 private:
  void build(const VisitRecord& v, bool drawn);
  void phraseChips(const VisitRecord& v);
  void say(const QString& text);
  void place();
  // The guest of the card, or null after hiding the card when it is gone.
  const VisitRecord* current();
  void act(const QString& kind);
  void leaveMessage(int phrase);
  void revisit();

  QWidget* window_;
  ApiClient& api_;
  Loop& loop_;
  const GuestLookup& guests_;
  double windowW_, windowH_;
  QPointer<QFrame> frame_;
  views::CardBuilder builder_;
  quint64 guest_ = 0;
  double boxH_ = 0;
  TimerId hideTimer_ = 0;
};

}  // namespace kv::visitor
