// The look of the pet window: the template pet and reloading the sheet for a new size.
#include <QWidget>

#include "ui/pet-window/pet_window.h"
#include "ui/pet-window/template_pet.h"
#include "ui/sprite/sheet.h"

namespace kv {

// Falls back to 1 both without a window and for a non-positive ratio, so sheet loads never get a
// zero or negative scale.
double PetWindow::dpr() const {
  const double r = window_ ? window_->devicePixelRatioF() : 1;
  return r > 0 ? r : 1;
}

void PetWindow::setSheet(std::optional<sprite::Sheet> sheet) {
  s_.sheet = std::move(sheet);
  // The serial goes into each PetPaint as sheetKey, so render sees a new sheet as a change even
  // when the draw options are equal.
  ++sheetSerial_;
}

void PetWindow::setManifest(std::optional<engine::SpriteManifest> manifest) {
  s_.manifest = std::move(manifest);
  ++lookSerial_;
}

// Drops the choreography and manifest and sets the template actions with no outfits, then loads
// the template sheet. done runs after the load answers, whether it succeeded, failed or was
// overtaken by a newer load.
void PetWindow::useTemplateLook(std::function<void()> done) {
  setChoreo(std::nullopt);
  s_.manifest.reset();
  setActions(TEMPLATE_ACTIONS);
  setOutfits({}, {});
  s_.appearance = QStringLiteral("template");
  // sheetLoads_ counts every load; only the answer whose serial is still the newest may replace
  // the sheet.
  const quint64 serial = ++sheetLoads_;
  sprite::loadSheet(*images_, nullptr, kTemplateUrl, dpr(), this,
                    [this, serial, done = std::move(done)](const sprite::SheetResult& r) {
                      if (serial == sheetLoads_) {
                        if (r.sheet) {
                          setSheet(*r.sheet);
                        } else {
                          debugLog(QStringLiteral("sheet load failed: template"));
                        }
                      }
                      if (done) done();
                    });
}

void PetWindow::reloadSheet() {
  std::optional<engine::SpriteLook> look;
  // Only a pet with a manifest yields a look. Otherwise the look pointer is null, as in
  // useTemplateLook.
  if (s_.pet && s_.pet->hasManifest()) look = engine::spriteLookFrom(s_.pet->sprite);
  const quint64 serial = ++sheetLoads_;
  sprite::loadSheet(*images_, look ? &*look : nullptr, kTemplateUrl, dpr(), this,
                    [this, serial](const sprite::SheetResult& r) {
                      // Only the newest load counts; a failed one keeps the sheet in use.
                      if (serial != sheetLoads_) return;
                      if (r.sheet) {
                        setSheet(*r.sheet);
                      } else {
                        debugLog(QStringLiteral("sheet reload failed"));
                      }
                    });
}

}  // namespace kv
