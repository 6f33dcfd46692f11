#pragma once
// The pet window's raw window move, for tests that put the window where no transition would
// (off the walk range, mid-air, at fractional pixels).

#include "ui/pet-window/pet_window.h"

namespace kv {

struct PetWindowProbe {
  static void moveWindow(PetWindow& pet, double x, double y, bool forced = false) {
    pet.moveWindow(x, y, forced);
  }
};

}  // namespace kv
