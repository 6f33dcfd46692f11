// The questions every concern asks of the pet's mode, one row per mode.
#include "ui/pet-window/pet_mode.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(PetMode, EachModeAnswersTheConcernsQuestions) {
  const struct {
    PetMode mode;
    bool onGround, canPlay, resting, mayHide;
  } rows[] = {
      // mode             ground play  rest   hide
      {PetMode::idle, true, true, false, true},      {PetMode::walk, true, true, false, true},
      {PetMode::react, true, true, false, true},     {PetMode::sleep, true, true, true, true},
      {PetMode::held, false, false, true, false},    {PetMode::air, false, false, false, false},
      {PetMode::fetch, true, true, false, true},     {PetMode::hide, false, false, true, true},
      {PetMode::leaving, false, false, false, true}, {PetMode::away, false, false, false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(modeName(r.mode).toStdString());
    EXPECT_EQ(modes::onGround(r.mode), r.onGround);
    EXPECT_EQ(modes::canPlay(r.mode), r.canPlay);
    EXPECT_EQ(modes::resting(r.mode), r.resting);
    EXPECT_EQ(modes::mayHide(r.mode), r.mayHide);
  }
}

}  // namespace
}  // namespace kv
