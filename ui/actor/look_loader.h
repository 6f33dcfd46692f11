#pragma once
// Loads a pet's look as one value: the sheet for the display's pixel ratio with the frame lists
// that index it, and, in a second step, the pictures of its outfit items. The caller decides
// what to do with the value; the loader keeps nothing and asks nobody.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "ui/actor/look.h"
#include "ui/api/service_records.h"
#include "ui/sprite/image_loader.h"

namespace kv::actor {

// What a look is loaded from.
struct LookSource {
  // The pet's own sprite, used with its manifest; none: the template pet's sheet and frames.
  std::optional<engine::SpriteLook> sprite;
  engine::Equipped equipped;
  std::optional<engine::Choreo> choreo;
  QString appearance = kTemplateAppearance;

  // The default pet: template sheet and frame lists, no outfits, no choreography.
  static LookSource templatePet();
  // The account's pet as the service answers it: its own sprite and outfits when the sprite has
  // a manifest, else the template's frames; the reply's choreography and appearance version.
  static LookSource of(const PetReply& reply);
  // A visiting pet: its own sprite and outfits; nullopt when it has no sprite with a manifest.
  static std::optional<LookSource> of(const VisitorPet& pet);
};

struct LookResult {
  std::optional<Look> look;
  QString error;  // sprite::kLoadFailed when there is no look
};
using LookDone = std::function<void(const LookResult&)>;

// A sheet of whole cells in the sprite's proportions; anything else is not a sheet of ours.
bool sheetFits(const sprite::Sheet& sheet);

class LookLoader {
 public:
  explicit LookLoader(sprite::ImageLoader& images, QString templateUrl = kTemplateUrl);

  sprite::ImageLoader& images() const { return images_; }

  // The look with its sheet for the pixel ratio `dpr`, without outfit pictures. Fails when the
  // sheet does not load or is not a sheet of whole frames. `done` runs later, while `ctx` lives.
  void load(const LookSource& source, double dpr, QObject* ctx, LookDone done) const;
  // The same look with its sheet loaded again for `dpr`; everything else, outfit pictures
  // included, is kept.
  void reload(const Look& look, double dpr, QObject* ctx, LookDone done) const;
  // The pictures of the outfit items that loaded, later, while `ctx` lives; never fails.
  void loadOutfits(const engine::Equipped& equipped, QObject* ctx,
                   std::function<void(const sprite::OutfitImages&)> done) const;

 private:
  void loadSheet(Look look, double dpr, QObject* ctx, LookDone done) const;

  sprite::ImageLoader& images_;
  QString templateUrl_;
};

}  // namespace kv::actor
