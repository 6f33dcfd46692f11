#pragma once
// A pet window with its pointer and perch concerns over a scripted bridge and virtual time.
// The work area is 1920 x 1040 at (0, 0) and the pet medium: box 128 x 112 at (66, 184) in
// the 260 x 300 window, floor line y 740.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "tests/support/fake_bridge.h"
#include "ui/pet-window/pet_perch.h"
#include "ui/pet-window/pet_pointer.h"
#include "ui/pet-window/pet_window.h"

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

inline QJsonObject area(double x, double y, double w, double h) {
  return QJsonObject{{"x", x},      {"y", y},     {"width", w},
                     {"height", h}, {"scale", 1}, {"monitor", "m"}};
}

class PetFixture : public ::testing::Test {
 public:
  PetFixture() : bridge(loop), native(bridge), prefs(dir.filePath("prefs.ini")) {
    window.resize(260, 300);
    pet = std::make_unique<PetWindow>(&window, native, prefs, loop, [] { return 0.9; });
    perch = std::make_unique<PetPerch>(*pet);
    pointer = std::make_unique<PetPointer>(*pet, *perch);
    pet->setArea(WorkArea{0, 0, 1920, 1040, 1, "m"});
    bridge.answer("pet_work_area", area(0, 0, 1920, 1040));
    placeOnFloor(800);
    bridge.clear();
  }
  ~PetFixture() override {
    pointer.reset();
    perch.reset();
    pet.reset();
  }

  const PetWindowState& s() const { return pet->state(); }
  // Lets a pet in the air land, with the frame loop running from now on.
  void settle() {
    if (s().mode != PetMode::air) return;
    pet->tick(loop.nowMs());
    for (int i = 0; i < 1000 && s().mode == PetMode::air; ++i) loop.advance(16);
  }
  void placeOnFloor(double x) {
    settle();
    if (s().perch.isWindow() && pet->fall()) settle();
    pet->moveWindow(x, pet->floorY(), true);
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

  QTemporaryDir dir;
  ManualLoop loop{1000};
  FakeBridge bridge;
  Native native;
  Prefs prefs;
  QWidget window;
  std::unique_ptr<PetWindow> pet;
  std::unique_ptr<PetPerch> perch;
  std::unique_ptr<PetPointer> pointer;
};

}  // namespace kv::test
