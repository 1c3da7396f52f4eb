// fuzz-sources: src/platform src/shell/input_timeline.cpp
// Parses the input as an input timeline (gkrun --input). Whatever the text,
// the parser must not crash; a timeline it accepts holds only events whose
// fields are in range, in step order; one it refuses names a line of it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/input.h"
#include "shell/input_timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  InputTimeline t;
  int line = -1;
  std::string why;
  if (!ParseInputTimeline(text, &t, &line, &why)) {
    int lines = 1;
    for (char c : text) lines += c == '\n';
    if (line < 1 || line > lines || why.empty()) abort();
    return 0;
  }
  int64_t last = 1;
  for (const InputTimelineEvent& e : t.events) {
    if (e.step < last) abort();
    last = e.step;
    auto pad = [&] { return e.a >= 0 && e.a < kPlatformPadCount; };
    bool ok = true;
    switch (e.kind) {
      case TimelineEventKind::Key: ok = (e.a == 0 || e.a == 1) && e.b >= 1 && e.b <= 255; break;
      case TimelineEventKind::Mouse: break;
      case TimelineEventKind::Button: ok = (e.a == 0 || e.a == 1) && e.b >= 0 && e.b < kPlatformMouseButtons; break;
      case TimelineEventKind::Wheel:
      case TimelineEventKind::HWheel: ok = e.a >= -1000000 && e.a <= 1000000; break;
      case TimelineEventKind::PadButton: ok = pad() && (e.b == 0 || e.b == 1) && e.c >= 0 && e.c < kPlatformPadButtons; break;
      case TimelineEventKind::PadAxis: ok = pad() && e.b >= 0 && e.b < kPlatformPadAxes && e.c >= 0 && e.c <= 65535; break;
      case TimelineEventKind::PadAttach:
      case TimelineEventKind::PadDetach: ok = pad(); break;
      case TimelineEventKind::Focus: ok = e.a == 0 || e.a == 1; break;
      case TimelineEventKind::Close: ok = e.a == 0 && e.b == 0 && e.c == 0; break;
      default: ok = false;
    }
    if (!ok) abort();
  }
  return 0;
}
