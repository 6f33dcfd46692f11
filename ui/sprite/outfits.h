#pragma once
// Outfit pictures of a pet: loaded one after the other; a picture that fails is left out.

#include <QObject>
#include <functional>

#include "ui/sprite/draw.h"

namespace kv::sprite {

// `done` runs later with the pictures that loaded, only while `ctx` lives; it never fails.
void loadOutfits(ImageLoader& images, const engine::Equipped& equipped, QObject* ctx,
                 std::function<void(const OutfitImages&)> done);

}  // namespace kv::sprite
