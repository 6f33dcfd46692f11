#pragma once
// The assembled pet, not booted, standing on the floor at x 800, for the pointer and perch
// concerns. The pet is medium: box 128 x 112 at (66, 184) in the 260 x 300 window, floor line
// y 740.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "tests/support/parts_fixture.h"
#include "tests/support/pet_account_probe.h"
#include "tests/support/pet_window_probe.h"

namespace kv::test {

inline QJsonObject win(qint64 id, double x, double y, double w, double h, bool video = false,
                       bool fullscreen = false) {
  return QJsonObject{{"id", id},
                     {"x", x},
                     {"y", y},
                     {"width", w},
                     {"height", h},
                     {"video", video},
                     {"fullscreen", fullscreen}};
}

inline QJsonObject area(double x, double y, double w, double h) { return areaJson(x, y, w, h); }

class PetFixture : public PartsFixture {
 public:
  PetFixture()
      : native(parts->native),
        prefs(parts->prefs),
        pet(&parts->pet),
        perch(&parts->perch),
        pointer(&parts->pointer) {
    pet->enterArea(WorkArea{0, 0, 1920, 1040, 1, "m"});
    placeOnFloor(800);
    bridge.clear();
  }

  // Lets a pet in the air land, with the frame loop running from now on.
  void settle() {
    if (s().mode != PetMode::air) return;
    pet->tick(loop.nowMs());
    for (int i = 0; i < 1000 && s().mode == PetMode::air; ++i) loop.advance(16);
  }
  void placeOnFloor(double x) {
    settle();
    if (s().perch.isWindow() && pet->fall()) settle();
    pet->standAt(x);
  }
  // Stands the pet idle on a window perch (a front-window perch unless placed).
  void standOn(qint64 id, double top, double left, double right, bool placed = false,
               bool video = false) {
    settle();
    pet->perchOn(Perch{Perch::Kind::window, id, top, left, right, video, placed});
    settle();
    pet->startIdle();
  }
  std::vector<FakeBridge::Call> callsOf(const char* c) const { return bridge.callsOf(c); }
  size_t count(const char* c) const { return bridge.callsOf(c).size(); }
  QJsonObject lastMove() const {
    const auto m = bridge.callsOf("pet_move");
    return m.empty() ? QJsonObject{} : m.back().args;
  }

  // The parts by the names these tests knew them under.
  Native& native;
  Prefs& prefs;
  PetWindow* pet;
  PetPerch* perch;
  PetPointer* pointer;
};

}  // namespace kv::test
