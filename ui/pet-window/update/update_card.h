#pragma once
// The update card: what is new in the offered version and the ways to take it (update now,
// remind tonight, skip this version; for a downloaded update a restart). A forced offer has a
// red edge and no way out; while the update runs the card shows only what happens.

#include <QString>
#include <QStringList>
#include <optional>

#include "common/records.h"
#include "ui/api/service_records.h"
#include "ui/pet-window/view_content.h"

namespace kv {

class PetViews;
class PetUpdate;

// What the card says about an offer.
struct UpdateCardText {
  QString heading, line;  // bold, and the grey line under it
  QStringList points;     // what is new: one to four points
  bool forced = false, ready = false;
};

// The card's texts for `info`: the notes are the session's release notes when they are about
// the same version, else the record's own.
UpdateCardText updateCardText(const UpdateInfo& info, bool forced, bool ready,
                              const std::optional<SessionInfo>& session);

class UpdateCard final : public CardContent {
 public:
  static constexpr double WIDTH = 250;

  UpdateCard(PetViews& views, PetUpdate& offer);

  ViewKind kind() const override { return forced_ ? ViewKind::forcedUpdate : ViewKind::updateCard; }

  void show(const UpdateCardText& text);
  // Only `text`, without a way out (an update or restart on its way).
  void busy(const QString& text);
  // Only `text`, with the close cross (even for a forced offer).
  void failed(const QString& text);

 private:
  QString cls() const;

  PetViews& views_;
  PetUpdate& offer_;
  bool forced_ = false;
};

}  // namespace kv
