/*
 * Turns the tray's menu ids into actions on the pet and keeps the tray's summary up to date. The
 * constructor listens for tray ids from the native side, and for notice and do-not-disturb
 * changes, which go to refresh. refresh builds the summary and sends it only when it differs from
 * the last one sent (sent_). update sends it in any case.
 */
#include "ui/pet-window/pet_tray.h"

#include <QJsonObject>
#include <QPointer>

#include "common/bridge_names.h"
#include "ui/pet-window/pet_sleep.h"
#include "ui/pet-window/pet_window.h"

namespace kv {

PetTray::PetTray(PetWindow& pet, PetNotices& notices, PetSleep& sleep, BubblePort& views)
    : pet_(pet), notices_(notices), sleep_(sleep), views_(views) {
  pet_.native().listen(event::kTray, this, [this](const QJsonValue& p) {
    // The payload may be a bare string or an object with an "id" field; anything else gives an
    // empty id, which matches no branch and does nothing.
    handle(p.isString() ? p.toString() : p.toObject().value(QLatin1String("id")).toString());
  });
  connect(&notices_, &PetNotices::changed, this, &PetTray::refresh);
  connect(&sleep_, &PetSleep::dndChanged, this, &PetTray::refresh);
}

void PetTray::handle(const QString& id) {
  const qint64 now = pet_.loop().wallMs();
  // For example, now = 1,000 gives a do-not-disturb end of 3,601,000 ms; "dnd-off" passes 0
  // instead.
  if (id == QLatin1String("dnd-1h")) return sleep_.setDnd(double(now + HOUR_MS));
  if (id == QLatin1String("dnd-morning")) return sleep_.setDnd(PetSleep::nextMorning(now));
  if (id == QLatin1String("dnd-off")) return sleep_.setDnd(0);
  if (id == QLatin1String("notices")) return views_.showNoticeCard();
  if (id == QLatin1String("update-card")) return emit updateCardAsked();
  if (id == QLatin1String("home-screen")) return goHome();
  if (id == QLatin1String("size")) {
    pet_.invalidate();  // the box has its new size at once
    pet_.reloadLook();
  }
}

void PetTray::goHome() {
  QPointer<PetTray> self(this);
  // The work area arrives asynchronously, so the callback checks that the tray still exists before
  // touching it.
  pet_.refreshArea([self] {
    if (!self) return;
    PetWindow& pet = self->pet_;
    const WorkArea& a = pet.state().area;
    // Centres the window in the work area: x = 0, width = 1920, clientW = 200 gives 860, which
    // standAt then clamps to the walk range.
    const double x = a.x + (a.width - pet.clientW()) / 2;
    // Off a window's edge first, so the pet stands on the floor it is moved to.
    if (pet.state().perch.isWindow()) pet.perchOn(Perch{});
    pet.standAt(x);
  });
}

TrayState PetTray::summary() const {
  const PetAccount& account = pet_.account();
  TrayState t;
  if (const std::optional<PetRecord>& pet = account.pet()) {
    t.name = pet->name;
    t.status = pet->status_text;
  }
  t.unread = notices_.unread();
  // A do-not-disturb that is no longer active is sent as 0, not as its stale deadline.
  t.dnd_until = pet_.dndActive() ? pet_.dndUntil() : 0;
  t.bound = account.bound();
  t.update = update_;
  return t;
}

void PetTray::setUpdate(const QString& version) {
  update_ = version;
  refresh();
}

void PetTray::update() {
  sent_ = summary();
  pet_.native().trayUpdate(*sent_);
}

void PetTray::refresh() {
  // sent_ starts empty, so the first refresh always sends.
  if (sent_ != summary()) update();
}

}  // namespace kv
