#pragma once
// One pet's look as a value: the sheet with the frame lists that index it, the manifest, the
// outfit items with their pictures, the choreography and the appearance version. A window puts
// a whole look in place at once, so frames never index another look's sheet.

#include <QString>
#include <optional>

#include "ui/actor/template_pet.h"
#include "ui/engine/choreo.h"
#include "ui/engine/outfit.h"
#include "ui/sprite/draw.h"
#include "ui/sprite/sheet.h"

namespace kv::actor {

struct Look {
  std::optional<sprite::Sheet> sheet;  // none: nothing is drawn
  engine::ActionTable actions = TEMPLATE_ACTIONS;
  std::optional<engine::SpriteManifest> manifest;
  engine::Equipped equipped;
  sprite::OutfitImages outfits;  // the pictures of the equipped items that loaded
  std::optional<engine::Choreo> choreo;
  // The service's appearance version of this look; "template" for the default pet.
  QString appearance;
  // Where the sheet comes from, to load it again for another pixel ratio; none: the template.
  std::optional<engine::SpriteLook> sprite;

  const engine::Choreo* choreoOrNull() const { return choreo ? &*choreo : nullptr; }
  const engine::SpriteManifest* manifestOrNull() const { return manifest ? &*manifest : nullptr; }
};

inline const QString kTemplateAppearance = QStringLiteral("template");

}  // namespace kv::actor
