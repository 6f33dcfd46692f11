/*
 * Merges the open and held notice lists into one copy for the views, newest first.
 */
#include "ui/pet-window/pet_notices.h"

#include <algorithm>

namespace kv {

std::vector<Notice> PetNotices::pending() const {
  std::vector<Notice> all = queue_.open;
  all.insert(all.end(), queue_.held.begin(), queue_.held.end());
  // The stable sort keeps open entries ahead of held ones when their created_at values tie.
  std::stable_sort(all.begin(), all.end(),
                   [](const Notice& a, const Notice& b) { return a.created_at > b.created_at; });
  return all;
}

}  // namespace kv
