/*
 * Turns written input events into a list sorted by logic step and plays that list back into the
 * platform's input layer. ParseInputTimeline cuts the text into lines, ParseLine makes one event
 * of each line that holds one, and UseInputTimeline keeps a pointer to the finished list.
 * InjectTimelineStep then looks up the events of the step it is given and hands each to its
 * platform call, except closes, which it counts and returns. With no timeline set it does nothing.
 */
#include "shell/input_timeline.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/input.h"

namespace {

// Borrowed, not copied: InjectTimelineStep reads the caller's events directly and relies on their
// being sorted by step.
const InputTimeline* g_timeline = nullptr;

// Folds only A to Z, so the locale plays no part. The length test comes first, which keeps b[i]
// inside the word.
bool SameWord(const std::string& a, const char* b) {
  if (a.size() != strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Lines are cut at '\n' alone, so text with CRLF endings leaves a '\r' at the end of each line; as
// a blank it never becomes part of a word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words of a line, and where each starts (for "the rest of the line").
struct Words {
  std::vector<std::string> words;
  std::vector<size_t> starts;
};

// Both vectors grow together, so starts[k] is the offset of words[k]. "5 key down Left Shift"
// gives the starts 0, 2, 6, 11 and 16.
Words Split(const std::string& line) {
  Words w;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // Trailing blanks end here; going on would add an empty word and upset the word counts.
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && !IsBlank(line[j])) ++j;
    w.words.push_back(line.substr(i, j - i));
    w.starts.push_back(i);
    i = j;
  }
  return w;
}

// Accepts s only if all of it is a number from lo to hi; on failure *out keeps its value.
bool ParseNumber(const std::string& s, int64_t lo, int64_t hi, int64_t* out, int base = 10) {
  if (s.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  long long v = strtoll(s.c_str(), &end, base);
  // For "12a" end points at the 'a'; for "abc" nothing is converted and end stays at the start.
  // Both leave *end non-zero.
  if (*end || errno == ERANGE || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseDirection(const std::string& s, int32_t* down) {
  if (SameWord(s, "down")) {
    *down = 1;
    return true;
  }
  if (SameWord(s, "up")) {
    *down = 0;
    return true;
  }
  return false;
}

// Blanks inside the rest are kept, so a key name of several words stays whole; only the trailing
// ones go.
std::string RestOfLine(const std::string& line, size_t start) {
  std::string rest = line.substr(start);
  while (!rest.empty() && IsBlank(rest.back())) rest.pop_back();
  return rest;
}

// One event line; false with why.
bool ParseLine(const std::string& line, InputTimelineEvent* e, std::string* why) {
  Words w = Split(line);
  const std::vector<std::string>& t = w.words;
  int64_t step = 0;
  if (t.size() < 2 || !ParseNumber(t[0], 1, INT64_MAX, &step)) {
    *why = "a line starts with its step (1 or more) and an event";
    return false;
  }
  *e = InputTimelineEvent{step, TimelineEventKind::Key, 0, 0, 0};
  const std::string& what = t[1];
  int64_t n = 0, m = 0;
  // Sets *why itself on failure. Branches that chain it with other checks therefore write their
  // own message only if *why is still empty, which needs an empty *why on entry.
  auto count = [&](size_t want) {
    if (t.size() == want) return true;
    *why = "wrong number of words for " + what;
    return false;
  };
  if (SameWord(what, "key")) {
    // At least four words rather than exactly four, since a key name may contain blanks.
    if (t.size() < 4 || !ParseDirection(t[2], &e->a)) {
      *why = "key DOWN|UP NAME";
      return false;
    }
    const std::string name = RestOfLine(line, w.starts[3]);
    int64_t code = 0;
    if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
      // strtoll takes a sign, so without the test of name[2] "0x+1C" would pass. "0x1C" is parsed
      // from "1C" and gives 28.
      if (!ParseNumber(name.substr(2), 1, 255, &code, 16) || name[2] == '-' || name[2] == '+') {
        *why = "a key code is 0x01 to 0xFF";
        return false;
      }
    } else {
      code = PlatformKeyCodeFromName(name.c_str());
      // 0 means that no key was found, which is why the hexadecimal form starts at 1 as well.
      if (code == 0) {
        *why = "no key is named \"" + name + "\"";
        return false;
      }
    }
    e->kind = TimelineEventKind::Key;
    e->b = static_cast<int32_t>(code);
    return true;
  }
  if (SameWord(what, "mouse")) {
    if (!count(4)) return false;
    // The limits are those of int32_t, so the casts below lose nothing; negative coordinates are
    // accepted.
    if (!ParseNumber(t[2], INT32_MIN, INT32_MAX, &n) || !ParseNumber(t[3], INT32_MIN, INT32_MAX, &m)) {
      *why = "mouse X Y";
      return false;
    }
    e->kind = TimelineEventKind::Mouse;
    e->a = static_cast<int32_t>(n);
    e->b = static_cast<int32_t>(m);
    return true;
  }
  if (SameWord(what, "button")) {
    static const char* const kNames[] = {"left", "right", "middle", "x1", "x2"};
    if (!count(4) || !ParseDirection(t[2], &e->a)) {
      if (why->empty()) *why = "button DOWN|UP left|right|middle|x1|x2";
      return false;
    }
    // The position in kNames is the button number stored, left 0 to x2 4, so the order of the
    // names matters.
    for (int b = 0; b < 5; ++b) {
      if (SameWord(t[3], kNames[b])) {
        e->kind = TimelineEventKind::Button;
        e->b = b;
        return true;
      }
    }
    *why = "the buttons are left, right, middle, x1 and x2";
    return false;
  }
  if (SameWord(what, "wheel") || SameWord(what, "hwheel")) {
    if (!count(3)) return false;
    if (!ParseNumber(t[2], -1000000, 1000000, &n)) {
      *why = what + " N: notches, -1000000 to 1000000";
      return false;
    }
    e->kind = SameWord(what, "wheel") ? TimelineEventKind::Wheel : TimelineEventKind::HWheel;
    e->a = static_cast<int32_t>(n);
    return true;
  }
  if (SameWord(what, "pad")) {
    // The fourth word must exist before it can tell attach and detach from a button event.
    if (t.size() < 4 || !ParseNumber(t[2], 0, kPlatformPadCount - 1, &n)) {
      *why = "pad N (0 or 1) DOWN|UP BUTTON, or attach or detach";
      return false;
    }
    e->a = static_cast<int32_t>(n);
    if (SameWord(t[3], "attach") || SameWord(t[3], "detach")) {
      if (!count(4)) return false;
      e->kind = SameWord(t[3], "attach") ? TimelineEventKind::PadAttach : TimelineEventKind::PadDetach;
      return true;
    }
    // "3 pad 0 down 7" ends up as step 3 with a = 0, b = 1 and c = 7.
    if (!count(5) || !ParseDirection(t[3], &e->b) || !ParseNumber(t[4], 0, kPlatformPadButtons - 1, &m)) {
      if (why->empty()) *why = "pad N DOWN|UP BUTTON, BUTTON 0 to 15";
      return false;
    }
    e->kind = TimelineEventKind::PadButton;
    e->c = static_cast<int32_t>(m);
    return true;
  }
  if (SameWord(what, "axis")) {
    static const char* const kAxes[] = {"x", "y", "z", "r"};
    if (!count(5) || !ParseNumber(t[2], 0, kPlatformPadCount - 1, &n) || !ParseNumber(t[4], 0, 65535, &m)) {
      if (why->empty()) *why = "axis N (0 or 1) x|y|z|r VALUE (0 to 65535)";
      return false;
    }
    // kAxes needs a name for each index below kPlatformPadAxes; the index found is the axis
    // number.
    for (int a = 0; a < kPlatformPadAxes; ++a) {
      if (SameWord(t[3], kAxes[a])) {
        e->kind = TimelineEventKind::PadAxis;
        e->a = static_cast<int32_t>(n);
        e->b = a;
        e->c = static_cast<int32_t>(m);
        return true;
      }
    }
    *why = "the axes are x, y, z and r";
    return false;
  }
  if (SameWord(what, "focus")) {
    if (!count(3)) return false;
    if (!SameWord(t[2], "lost") && !SameWord(t[2], "gained")) {
      *why = "focus lost|gained";
      return false;
    }
    e->kind = TimelineEventKind::Focus;
    e->a = SameWord(t[2], "gained") ? 1 : 0;
    return true;
  }
  if (SameWord(what, "close")) {
    if (!count(2)) return false;
    e->kind = TimelineEventKind::Close;
    return true;
  }
  *why = "unknown event \"" + what + "\"";
  return false;
}

}  // namespace

bool ParseInputTimeline(const std::string& text, InputTimeline* out, int* badLine, std::string* why) {
  // Events gather in a local, so a bad line leaves *out as it was.
  InputTimeline t;
  size_t pos = 0;
  int number = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // Blank lines and comments count too, so the number reported matches the line in the text.
    ++number;
    pos = end + 1;
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    // '#' starts a comment only as the first character that is not blank; later in a line it is
    // part of a word.
    if (first < line.size() && line[first] != '#') {
      InputTimelineEvent e;
      std::string reason;
      if (!ParseLine(line, &e, &reason)) {
        if (badLine) *badLine = number;
        if (why) *why = reason;
        return false;
      }
      t.events.push_back(e);
    }
    if (end == text.size()) break;
  }
  // The sort must be stable: a down and an up written for the same step would otherwise be free to
  // swap. The binary search in InjectTimelineStep depends on this order.
  std::stable_sort(t.events.begin(), t.events.end(),
                   [](const InputTimelineEvent& a, const InputTimelineEvent& b) { return a.step < b.step; });
  *out = std::move(t);
  return true;
}

void UseInputTimeline(const InputTimeline* timeline) { g_timeline = timeline; }

int InjectTimelineStep(int64_t step) {
  if (!g_timeline) return 0;
  int closes = 0;
  // Each call searches afresh and no position is kept, so steps may be skipped; asking for the
  // same step twice injects its events twice.
  auto first = std::lower_bound(g_timeline->events.begin(), g_timeline->events.end(), step,
                                [](const InputTimelineEvent& e, int64_t s) { return e.step < s; });
  for (auto it = first; it != g_timeline->events.end() && it->step == step; ++it) {
    const InputTimelineEvent& e = *it;
    switch (e.kind) {
      case TimelineEventKind::Key: PlatformInjectKey(static_cast<uint8_t>(e.b), e.a != 0); break;
      case TimelineEventKind::Mouse: PlatformInjectMouseMove(e.a, e.b); break;
      case TimelineEventKind::Button: PlatformInjectMouseButton(e.b, e.a != 0); break;
      case TimelineEventKind::Wheel: PlatformInjectWheel(e.a); break;
      case TimelineEventKind::HWheel: PlatformInjectHorizontalWheel(e.a); break;
      // The event stores pad, down, button, while the call takes pad, button, down.
      case TimelineEventKind::PadButton: PlatformInjectPadButton(e.a, e.c, e.b != 0); break;
      case TimelineEventKind::PadAxis: PlatformInjectPadAxis(e.a, e.b, static_cast<uint16_t>(e.c)); break;
      case TimelineEventKind::PadAttach: PlatformInjectPadAttach(e.a); break;
      case TimelineEventKind::PadDetach: PlatformInjectPadDetach(e.a); break;
      case TimelineEventKind::Focus: PlatformInjectFocus(e.a != 0); break;
      case TimelineEventKind::Close: ++closes; break;
    }
  }
  return closes;
}
