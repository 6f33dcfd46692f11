/*
 * Collects the rectangles that take the mouse. Sources are kept by pointer in the order they
 * arrive; `report` appends their rectangles after the window's own and sends only when the list
 * differs from the last one sent.
 */
#include "ui/actor/hit_reporter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kv::actor {

HitReporter::HitReporter(Send send) : send_(std::move(send)) {}

void HitReporter::add(const HitSource& source) {
  // Removing first keeps a re-added source listed once, at the end.
  remove(source);
  const auto* object = dynamic_cast<const QObject*>(&source);
  sources_.push_back(Entry{&source, QPointer<const QObject>(object), object != nullptr});
}

void HitReporter::remove(const HitSource& source) {
  std::erase_if(sources_, [&](const Entry& e) { return e.source == &source; });
}

bool HitReporter::report(std::vector<HitRect> rects) {
  // A QObject source whose QPointer went null has been destroyed, so its pointer must not be read
  // below.
  std::erase_if(sources_, [](const Entry& e) { return e.guarded && !e.alive; });
  for (const Entry& e : sources_) {
    for (const QRectF& r : e.source->hitRects()) {
      if (!r.isValid() || !std::isfinite(r.x()) || !std::isfinite(r.y())) continue;
      rects.push_back(HitRect{std::floor(r.x()), std::floor(r.y()), std::ceil(r.width()),
                              std::ceil(r.height())});
    }
  }
  // Asked after every frame: only a changed list is sent.
  if (sent_ && rects == *sent_) return false;
  sent_ = rects;
  if (send_) send_(rects);
  return true;
}

}  // namespace kv::actor
