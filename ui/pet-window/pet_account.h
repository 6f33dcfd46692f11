#pragma once
// The account this computer is bound to, as the sync concern last read it: whether it is
// bound, the session (intervals, the device's quiet hours) and the pet's record (name, state,
// needs). The sync concern is the only writer; the pet window and the other concerns read it
// through a const reference handed in when the parts are built.

#include <optional>

#include "ui/api/service_records.h"

namespace kv {

class PetAccount {
 public:
  bool bound() const { return bound_; }
  // Null while unbound, or when the session could not be read (the defaults apply).
  const std::optional<SessionInfo>& session() const { return session_; }
  // Null while unbound, or until the pet was read once.
  const std::optional<PetRecord>& pet() const { return pet_; }
  // The service says the pet sleeps.
  bool petSleeping() const { return pet_ && pet_->sleeping; }

 private:
  friend class PetSync;
  // Tests set the account the sync would have read.
  friend struct PetAccountProbe;

  bool bound_ = false;
  std::optional<SessionInfo> session_;
  std::optional<PetRecord> pet_;
};

}  // namespace kv
