#pragma once
// The pet's behaviour modes and the questions every concern asks of them, in one place.

#include <QString>

namespace kv {

enum class PetMode { idle, walk, react, sleep, held, air, fetch, hide, leaving, away };
QString modeName(PetMode m);

namespace modes {

// Standing on the floor line of its perch.
constexpr bool onGround(PetMode m) {
  return m == PetMode::idle || m == PetMode::walk || m == PetMode::react || m == PetMode::sleep ||
         m == PetMode::fetch;
}

// Free to take up something new (a ball, a window's edge, a trip): not in the hand or the air,
// not hiding and not on a trip.
constexpr bool canPlay(PetMode m) {
  return m != PetMode::held && m != PetMode::air && m != PetMode::hide && m != PetMode::leaving &&
         m != PetMode::away;
}

// Not to be spoken to: asleep, in the hand or hiding.
constexpr bool resting(PetMode m) {
  return m == PetMode::sleep || m == PetMode::held || m == PetMode::hide;
}

// May go to hide at the screen edge: anything but in the hand or the air.
constexpr bool mayHide(PetMode m) { return m != PetMode::held && m != PetMode::air; }

}  // namespace modes
}  // namespace kv
