// The demo's title waits for the player. Runs that go on into the room give
// the click on its first choice (はじめる) first in their input timeline,
// timed so that the room comes up at step 152, with no movie in the folder.
// The title's four choices are 200 x 40 bars at x 300, from y 330 down, 50
// apart; this is where a click lands on each.
#pragma once
#include <string>

namespace demo_start {

inline constexpr int kRoomStep = 152;  // the step the room comes up in after the click below
inline constexpr int kChoiceX = 400;
inline constexpr int ChoiceY(int choice) { return 350 + 50 * choice; }

// A click on `choice` (0 start, 1 continue, 2 settings, 3 quit), let go at `step`.
inline std::string ClickChoice(int choice, int step) {
  return std::to_string(step - 4) + " mouse " + std::to_string(kChoiceX) + " " + std::to_string(ChoiceY(choice)) +
         "\n" + std::to_string(step - 2) + " button DOWN left\n" + std::to_string(step) + " button UP left\n";
}

// The start of an input timeline that leaves the title by はじめる.
inline std::string StartInput() { return ClickChoice(0, kRoomStep); }

}  // namespace demo_start
