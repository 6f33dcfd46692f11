#pragma once
// Puts the account where the sync would have after reading the service, for tests of the
// parts that only read it.

#include <optional>
#include <utility>

#include "ui/pet-window/pet_account.h"

namespace kv {

struct PetAccountProbe {
  static void setBound(PetAccount& a, bool bound) { a.bound_ = bound; }
  static void setSession(PetAccount& a, std::optional<SessionInfo> session) {
    a.session_ = std::move(session);
  }
  static void setPet(PetAccount& a, std::optional<PetRecord> pet) { a.pet_ = std::move(pet); }
};

}  // namespace kv
