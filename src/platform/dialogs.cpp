/*
 * Asks the player a question through a modal SDL box, or answers it from a queue while scripted.
 * Both paths share the button set and default button worked out from the style bits; the scripted
 * one records the box and returns without touching SDL. The mutex guards the scripting state, and
 * is released before a real box opens.
 */
#include "platform/dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/text.h"
#include "platform/window.h"

namespace {
std::mutex g_mutex;
bool g_scripted = false;
bool g_echo = false;
std::deque<int> g_answers;
std::vector<ShownMessageBox> g_shown;

// The box's own window takes the focus from the game's and gives it back;
// those two changes are not the player leaving the game (in full screen they
// would drop it to a window), so they are dropped from the queue.
int DropFocusChange(void*, SDL_Event* e) {
  if (e->type != SDL_WINDOWEVENT) return 1;
  uint8_t w = e->window.event;
  return (w == SDL_WINDOWEVENT_FOCUS_LOST || w == SDL_WINDOWEVENT_FOCUS_GAINED || w == SDL_WINDOWEVENT_TAKE_FOCUS) ? 0 : 1;
}

// answers and labels run in parallel; only the first count entries are meaningful.
struct ButtonSet {
  int count;
  int answers[3];
  const char* labels[3];
};

ButtonSet ButtonsFor(uint32_t style) {
  switch (style & 0xF) {
    case kBoxOkCancel: return {2, {kAnswerOk, kAnswerCancel}, {"OK", "Cancel"}};
    case kBoxYesNoCancel: return {3, {kAnswerYes, kAnswerNo, kAnswerCancel}, {"Yes", "No", "Cancel"}};
    case kBoxYesNo: return {2, {kAnswerYes, kAnswerNo}, {"Yes", "No"}};
    case kBoxRetryCancel: return {2, {kAnswerRetry, kAnswerCancel}, {"Retry", "Cancel"}};
    default: return {1, {kAnswerOk}, {"OK"}};
  }
}

// The index of the default button: the one Return takes.
int DefaultButton(uint32_t style, const ButtonSet& set) {
  // The third wins if both bits are set. A choice past the last button falls back to the first:
  // kBoxDefaultThird with Yes and No gives index 0, Yes.
  const int wanted = (style & kBoxDefaultThird) ? 2 : (style & kBoxDefaultSecond) ? 1 : 0;
  return wanted < set.count ? wanted : 0;
}
}  // namespace

int PlatformMessageBox(const char* text, const char* caption, uint32_t style) {
  ButtonSet set = ButtonsFor(style);
  const int defaultButton = DefaultButton(style, set);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_scripted) {
      int answer = set.answers[defaultButton];
      // A queued answer is returned as it is, without checking that the box has such a button.
      if (!g_answers.empty()) {
        answer = g_answers.front();
        g_answers.pop_front();
      }
      g_shown.push_back({text ? text : "", caption ? caption : "", style, answer});
      if (g_echo) {
        // Headless runs print each box, as text for a terminal, on standard
        // error: standard output carries only what the run was asked for.
        const std::string shownCaption = SjisToUtf8(caption ? caption : "");
        const std::string shownText = SjisToUtf8(text ? text : "");
        fprintf(stderr, "[%s] %s\n", shownCaption.c_str(), shownText.c_str());
        fflush(stderr);
      }
      return answer;
    }
  }
  // These strings must outlive the SDL call, since data holds only pointers into them.
  std::string utf8Text = SjisToUtf8(text ? text : "");
  std::string utf8Caption = SjisToUtf8(caption ? caption : "");
  SDL_MessageBoxButtonData buttons[3];
  for (int i = 0; i < set.count; ++i) {
    buttons[i].flags = 0;
    if (i == defaultButton) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    // A lone button answers Escape as well as Return. Yes/No has no cancel button, so Escape is
    // bound to neither.
    if (set.answers[i] == kAnswerCancel || (set.count == 1)) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons[i].buttonid = set.answers[i];
    buttons[i].text = set.labels[i];
  }
  // Compared as a whole field, not bit by bit: the warning value 0x30 contains the error bit 0x10.
  // The question icon falls to information.
  uint32_t icon = style & 0xF0;
  SDL_MessageBoxData data{};
  data.flags = icon == kBoxIconError ? SDL_MESSAGEBOX_ERROR
               : icon == kBoxIconWarning ? SDL_MESSAGEBOX_WARNING
                                         : SDL_MESSAGEBOX_INFORMATION;
  data.window = reinterpret_cast<SDL_Window*>(PlatformMainWindow());
  data.title = utf8Caption.c_str();
  data.message = utf8Text.c_str();
  data.numbuttons = set.count;
  data.buttons = buttons;
  int pressed = set.answers[set.count - 1];
  int shown = SDL_ShowMessageBox(&data, &pressed);
  // Pumping first brings the pending focus changes into the queue, where the filter can remove
  // them.
  SDL_PumpEvents();
  SDL_FilterEvents(DropFocusChange, nullptr);
  // When SDL could not show the box, the default button answers, as for a scripted box with an
  // empty queue.
  if (shown != 0) return set.answers[defaultButton];
  // SDL reports a box closed without a button as -1; the last button then answers, such as No for
  // Yes/No.
  if (pressed < 0) pressed = set.count > 1 ? set.answers[set.count - 1] : set.answers[0];
  return pressed;
}

void PlatformScriptMessageBoxes(bool scripted) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_scripted = scripted;
  // Leftover answers are dropped so they cannot reach a later scripted run; recorded boxes stay
  // until taken.
  if (!scripted) g_answers.clear();
}

void PlatformQueueMessageBoxAnswer(int answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers.push_back(answer);
}

std::vector<ShownMessageBox> PlatformTakeShownMessageBoxes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<ShownMessageBox> out;
  // Swapping empties the record, so a box is reported by one call only.
  out.swap(g_shown);
  return out;
}

void PlatformEchoMessageBoxes(bool echo) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Takes effect only while scripted, as real boxes return by another path.
  g_echo = echo;
}

void PlatformNoticeLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}
