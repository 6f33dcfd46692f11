/*
 * Loads the pictures worn in the head, neck and back slots, one after another. loadOutfits
 * collects their URLs into a shared Chain, and step loads the next one, keeping successes in ARGB
 * form. When the list runs out, done runs on a later turn. Once ctx is gone the chain stops, and
 * done never runs.
 */
#include "ui/sprite/outfits.h"

#include <memory>

namespace kv::sprite {

namespace {
struct Chain {
  ImageLoader* images;
  QPointer<QObject> ctx;
  std::vector<QString> urls;
  size_t next = 0;
  OutfitImages out;
  std::function<void(const OutfitImages&)> done;
};

// Each load's callback holds the shared Chain, which keeps it alive between loads. A failed
// picture leaves no key in out.
void step(const std::shared_ptr<Chain>& c) {
  if (!c->ctx) return;
  if (c->next >= c->urls.size()) {
    // Always later, even with nothing to load, like every other load.
    c->images->later(c->ctx, [c] {
      if (c->done) c->done(c->out);
    });
    return;
  }
  const QString url = c->urls[c->next++];
  c->images->loadImage(url, c->ctx, [c, url](const ImageResult& r) {
    if (r.ok()) c->out[url] = expandPixelArt(r.image);
    step(c);
  });
}
}  // namespace

void loadOutfits(ImageLoader& images, const engine::Equipped& equipped, QObject* ctx,
                 std::function<void(const OutfitImages&)> done) {
  auto c = std::make_shared<Chain>();
  c->images = &images;
  c->ctx = ctx;
  c->done = std::move(done);
  for (const char* slot : {"head", "neck", "back"}) {
    const auto it = equipped.find(QString::fromLatin1(slot));
    if (it != equipped.end() && !it->second.imageUrl.isEmpty())
      c->urls.push_back(it->second.imageUrl);
  }
  step(c);
}

}  // namespace kv::sprite
