/*
 * Builds LookSources from service replies and loads them as Looks. `load` fills a Look from the
 * source; `loadSheet` plans the sheet for the pixel ratio, asks the image loader, and in its
 * callback attaches the sheet or reports `kLoadFailed`. `reload` keeps the whole Look and loads
 * only the sheet again.
 */
#include "ui/actor/look_loader.h"

#include <cmath>
#include <utility>

#include "ui/sprite/outfits.h"

namespace kv::actor {

LookSource LookSource::templatePet() { return LookSource{}; }

LookSource LookSource::of(const PetReply& reply) {
  LookSource s;
  s.appearance = reply.appearance_version;
  s.choreo = reply.choreo ? engine::choreoFrom(*reply.choreo) : std::nullopt;
  // A pet without a manifest still lends its name and state to the views; it is drawn with
  // the template's frames.
  if (reply.pet && reply.pet->hasManifest()) {
    s.sprite = engine::spriteLookFrom(reply.pet->sprite);
    s.equipped = engine::equippedFrom(reply.pet->equipped);
  }
  return s;
}

std::optional<LookSource> LookSource::of(const VisitorPet& pet) {
  // A visitor without a manifest object gets no look at all, unlike the account's pet, which falls
  // back to the template's frames.
  if (!pet.sprite.value(QLatin1String("manifest")).isObject()) return std::nullopt;
  LookSource s;
  s.sprite = engine::spriteLookFrom(pet.sprite);
  // `spriteLookFrom` can still yield no sprite or no manifest; either means no look.
  if (!s.sprite || !s.sprite->manifest) return std::nullopt;
  s.equipped = engine::equippedFrom(pet.equipped);
  // Cleared so a visitor never carries the template appearance name.
  s.appearance.clear();
  return s;
}

bool sheetFits(const sprite::Sheet& sh) {
  if (sh.img.isNull() || sh.cellW < 1 || sh.cellH < 1) return false;
  if (sh.cellW != std::floor(sh.cellW) || sh.cellH != std::floor(sh.cellH)) return false;
  // Cross-multiplied so that cellW:cellH must match FRAME_W:FRAME_H within 1% of w, without
  // dividing.
  const double w = sh.cellW * engine::FRAME_H, h = sh.cellH * engine::FRAME_W;
  return std::abs(w - h) <= 0.01 * w;
}

LookLoader::LookLoader(sprite::ImageLoader& images, QString templateUrl)
    : images_(images), templateUrl_(std::move(templateUrl)) {}

void LookLoader::load(const LookSource& source, double dpr, QObject* ctx, LookDone done) const {
  Look look;
  look.sprite = source.sprite;
  look.manifest = source.sprite ? source.sprite->manifest : std::nullopt;
  // Frame lists come from the same manifest as the sheet, or else from the template, so frames
  // index the sheet they were made for.
  look.actions = look.manifest ? look.manifest->actions : TEMPLATE_ACTIONS;
  look.equipped = source.equipped;
  look.choreo = source.choreo;
  look.appearance = source.appearance;
  loadSheet(std::move(look), dpr, ctx, std::move(done));
}

void LookLoader::reload(const Look& look, double dpr, QObject* ctx, LookDone done) const {
  loadSheet(look, dpr, ctx, std::move(done));
}

void LookLoader::loadSheet(Look look, double dpr, QObject* ctx, LookDone done) const {
  // Planned before the look moves into the answer: the plan reads its sprite.
  const sprite::SheetPlan plan =
      sprite::planSheet(look.sprite ? &*look.sprite : nullptr, templateUrl_, dpr);
  images_.loadImage(
      plan.url, ctx,
      [plan, look = std::move(look), done = std::move(done)](const sprite::ImageResult& r) mutable {
        LookResult out;
        sprite::Sheet sheet;
        // A compact image, when the loader produced one, is preferred over the full one.
        if (r.ok()) sheet = sprite::sheetFrom(r.compact.isNull() ? r.image : r.compact, plan);
        // A failed load or a sheet that does not fit drops the look entirely; `done` gets only the
        // error.
        if (r.ok() && sheetFits(sheet)) {
          look.sheet = std::move(sheet);
          out.look = std::move(look);
        } else {
          out.error = sprite::kLoadFailed;
        }
        if (done) done(out);
      });
}

void LookLoader::loadOutfits(const engine::Equipped& equipped, QObject* ctx,
                             std::function<void(const sprite::OutfitImages&)> done) const {
  sprite::loadOutfits(images_, equipped, ctx, std::move(done));
}

}  // namespace kv::actor
