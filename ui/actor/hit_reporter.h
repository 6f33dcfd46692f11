#pragma once
// The rectangles of a transparent window that take the mouse: the window's own (its pets'
// boxes) and those of the views registered with it (bubble, card, tags). The list goes out
// only when it differs from the last one sent; everything else stays click-through.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>
#include <vector>

#include "common/records.h"

namespace kv::actor {

// A view that takes the mouse over the rectangles it shows, in window pixels.
class HitSource {
 public:
  virtual ~HitSource() = default;
  virtual std::vector<QRectF> hitRects() const = 0;
};

class HitReporter {
 public:
  // Sends the list to the window shell (pet_hit_rects, visitor_hit_rects).
  using Send = std::function<void(const std::vector<HitRect>&)>;

  explicit HitReporter(Send send);

  // The source's rectangles join every report, after the window's own and in the order the
  // sources came. A source that is also a QObject leaves by itself when it is destroyed.
  void add(const HitSource& source);
  void remove(const HitSource& source);

  // Sends `own` and the sources' rectangles (rounded outwards to whole pixels; empty and
  // non-finite ones left out) when the list changed since the last one sent. True when sent.
  bool report(std::vector<HitRect> own);
  const std::optional<std::vector<HitRect>>& lastSent() const { return sent_; }

 private:
  struct Entry {
    const HitSource* source;
    QPointer<const QObject> alive;  // set when the source is a QObject
    bool guarded;
  };
  Send send_;
  std::vector<Entry> sources_;
  std::optional<std::vector<HitRect>> sent_;
};

}  // namespace kv::actor
