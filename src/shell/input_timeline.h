// The input timeline: player input given ahead, one event a line, injected
// into the input layer just before the input update of its logic step (the
// tests and gkrun's --input drive headless runs with it).
//
//   # a comment
//   STEP key DOWN|UP NAME      NAME: the system's key name, the rest of the
//                              line ("Left Shift"), or a scan code ("0x1C")
//   STEP mouse X Y             the pointer, in picture coordinates
//   STEP button DOWN|UP left|right|middle|x1|x2
//   STEP wheel N               N notches, positive away from the user
//   STEP hwheel N              N notches, positive to the right
//   STEP pad N DOWN|UP BUTTON  controller N (0 or 1), button 0 to 15
//   STEP axis N x|y|z|r VALUE  VALUE 0 to 65535
//   STEP pad N attach|detach
//   STEP focus lost|gained
//   STEP close                 a click on the window's close box
//
// Steps count logic steps from 1, the settle steps after start-up included.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class TimelineEventKind : int32_t {
  Key,         // a = 1 down / 0 up, b = scan code
  Mouse,       // a = x, b = y
  Button,      // a = down, b = button 0 to 4
  Wheel,       // a = notches
  HWheel,      // a = notches
  PadButton,   // a = pad, b = down, c = button
  PadAxis,     // a = pad, b = axis 0 to 3, c = value
  PadAttach,   // a = pad
  PadDetach,   // a = pad
  Focus,       // a = 1 gained / 0 lost
  Close,       // the close box
};

struct InputTimelineEvent {
  int64_t step;
  TimelineEventKind kind;
  int32_t a, b, c;
};

// Events in step order (those of one step in the order written).
struct InputTimeline {
  std::vector<InputTimelineEvent> events;
};

// Parses a whole timeline. On a bad line: false, its number (from 1) and why.
bool ParseInputTimeline(const std::string& text, InputTimeline* out, int* badLine, std::string* why);

// The timeline that runs from now on inject (null: none). The caller keeps it alive.
void UseInputTimeline(const InputTimeline* timeline);
// Injects the input events of `step`; the frame step calls it just before
// the step's input update. The close box is a window event, which the main
// loop took before the step: the step's clicks on it are counted instead,
// for the frame step to hand to the window procedure before the step's
// menus run.
int InjectTimelineStep(int64_t step);
