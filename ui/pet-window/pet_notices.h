#pragma once
// The pet window's notice entries between syncs, shared by the sync loop (which fills and
// closes them) and the bubble and card views (which show them). The seen list is kept in the
// preference store so that entries already shown do not bubble again after a restart.

#include <QObject>
#include <vector>

#include "ui/notices.h"
#include "ui/prefs.h"

namespace kv {

class PetNotices final : public QObject {
  Q_OBJECT
 public:
  explicit PetNotices(Prefs& prefs)
      : prefs_(prefs),
        queue_(
            notices::queueNew(notices::seenFromJson(prefs.text(Pref::Seen).value_or(QString())))) {}

  const notices::Queue& queue() const { return queue_; }

  // Takes in a sync's entries; returns those to bubble now, newest first.
  std::vector<Notice> accept(const std::vector<Notice>& incoming, bool quiet) {
    auto fresh = notices::accept(queue_, incoming, quiet);
    changed();
    return fresh;
  }
  std::vector<Notice> release() {
    auto out = notices::release(queue_);
    if (!out.empty()) changed();
    return out;
  }
  void close(const QStringList& ids) {
    if (ids.isEmpty()) return;
    notices::close(queue_, ids);
    changed();
  }
  // A revocation: the lists empty, the seen list stays.
  void clearLists() {
    queue_.open.clear();
    queue_.held.clear();
    changed();
  }
  // Entries waiting to be seen (open and held), newest first.
  std::vector<Notice> pending() const;
  int unread() const { return int(queue_.open.size() + queue_.held.size()); }
  void saveSeen() { prefs_.set(Pref::Seen, notices::seenToJson(queue_.seen)); }

 signals:
  void changed();

 private:
  Prefs& prefs_;
  notices::Queue queue_;
};

}  // namespace kv
