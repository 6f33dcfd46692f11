#pragma once
// The pet window's side of the tray: the one listener of the tray's ids, and the summary the
// tray shows (name, status, unread entries, do-not-disturb, binding, the update on offer),
// pushed whenever one of its parts changes.

#include <QObject>
#include <QString>
#include <optional>

#include "common/records.h"
#include "ui/pet-window/bubble_port.h"
#include "ui/pet-window/pet_notices.h"

namespace kv {

class PetWindow;
class PetSleep;

class PetTray final : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 HOUR_MS = 3600 * 1000;

  PetTray(PetWindow& pet, PetNotices& notices, PetSleep& sleep, BubblePort& views);

  // Acts on a tray id; ids that are not the pet window's are left alone.
  void handle(const QString& id);
  // Sends the summary (the sync's turns).
  void update();
  // Sends the summary when it differs from the last one sent (notices or do-not-disturb
  // changed, often several times in one turn).
  void refresh();
  TrayState summary() const;
  // The version on offer (empty: none), which the tray marks.
  void setUpdate(const QString& version);

 signals:
  void updateCardAsked();

 private:
  void goHome();

  PetWindow& pet_;
  PetNotices& notices_;
  PetSleep& sleep_;
  BubblePort& views_;
  std::optional<TrayState> sent_;
  QString update_;
};

}  // namespace kv
