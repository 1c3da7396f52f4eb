/*
 * Keeps the input method's state in one global record and drives SDL text input from it. Enabling
 * and opening change the record, and Apply then starts or stops text input when the two flags no
 * longer match what runs. Without SDL video the record and its counters still change, but text
 * input is not started, stopped or placed. SDL text events, real or injected, become platform
 * events in ImeTranslateEvent while text input is on.
 */
#include "platform/ime.h"

#include <SDL.h>

#include <cstring>

#include "platform/ime_events.h"
#include "platform/present.h"

namespace {

struct ImeLayerState {
  bool enabled = false, open = false, selfDraw = false;
  int32_t conversion = 0, sentence = 0;
  bool textInput = false;
  bool caretSet = false;
  PlatformRect caret = {0, 0, 0, 0};
  uint64_t starts = 0, stops = 0;
};
ImeLayerState g;

bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

void ApplySelfDrawHints() {
  const char* value = g.selfDraw ? "1" : "0";
  SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, value);
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, value);
}

void StartTextInput() {
  g.textInput = true;
  ++g.starts;
  if (!VideoUp()) return;
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  ApplySelfDrawHints();
  // A caret given before the video started was only recorded, so it is passed on here.
  if (g.caretSet) {
    SDL_Rect r{g.caret.left, g.caret.top, g.caret.right - g.caret.left, g.caret.bottom - g.caret.top};
    SDL_SetTextInputRect(&r);
  }
  SDL_StartTextInput();
}

void StopTextInput() {
  g.textInput = false;
  ++g.stops;
  if (VideoUp()) SDL_StopTextInput();
}

// Text input runs exactly while the input method is enabled and open.
void Apply() {
  const bool want = g.enabled && g.open;
  // Keeps repeated calls from starting text input twice and from raising the counters.
  if (want == g.textInput) return;
  if (want) {
    StartTextInput();
  } else {
    StopTextInput();
  }
}

// Characters (code points) of UTF-8 text.
int32_t CountCharacters(const char* utf8) {
  // Continuation bytes (10xxxxxx) are not counted: the three bytes E3 81 82 count as one.
  int32_t n = 0;
  for (const char* p = utf8; *p; ++p)
    if ((static_cast<uint8_t>(*p) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

bool PlatformImeEnable(bool on) {
  g.enabled = on;
  if (!on) {
    // Keeps the rule that an open input method is also enabled; enabling it again starts closed.
    g.open = false;
    g.selfDraw = false;
  }
  Apply();
  return true;
}

bool PlatformImeEnabled() { return g.enabled; }

bool PlatformImeSetOpen(bool on) {
  if (on && !g.enabled) return false;
  g.open = on;
  if (!on) g.selfDraw = false;
  Apply();
  return true;
}

bool PlatformImeOpen() { return g.open; }

bool PlatformImeSetSelfDraw(bool on) {
  if (on == g.selfDraw) return true;
  g.selfDraw = on;
  if (g.textInput) {
    // The input method reads the hints when text input starts.
    StopTextInput();
    StartTextInput();
  }
  return true;
}

bool PlatformImeSelfDraw() { return g.selfDraw; }

void PlatformImeSetConversion(int32_t conversion, int32_t sentence) {
  g.conversion = conversion;
  g.sentence = sentence;
}

void PlatformImeGetConversion(int32_t* conversion, int32_t* sentence) {
  if (conversion) *conversion = g.conversion;
  if (sentence) *sentence = g.sentence;
}

void PlatformImeSetCaret(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Both corners are mapped, so any scaling reaches the size as well as the position.
  int left = x, top = y, right = x + width, bottom = y + height;
  // Without a present path the picture's coordinates are the window's.
  if (!PlatformPictureToWindow(x, y, &left, &top) ||
      !PlatformPictureToWindow(x + width, y + height, &right, &bottom)) {
    left = x, top = y, right = x + width, bottom = y + height;
  }
  const PlatformRect r{left, top, right, bottom};
  // caretSet lets the first caret through even when it equals the zero rectangle the record starts
  // with.
  if (g.caretSet && std::memcmp(&r, &g.caret, sizeof r) == 0) return;
  g.caret = r;
  g.caretSet = true;
  if (!VideoUp()) return;
  SDL_Rect sr{left, top, right - left, bottom - top};
  SDL_SetTextInputRect(&sr);
}

bool PlatformImeTextInputOn() { return g.textInput; }

void PlatformImeReset() {
  // This stop is not counted, as the counters go back to zero with the rest.
  if (g.textInput && VideoUp()) SDL_StopTextInput();
  g = ImeLayerState{};
}

PlatformImeRecord PlatformImeRecorded() { return {g.textInput, g.selfDraw, g.caretSet, g.caret, g.starts, g.stops}; }

void PlatformInjectComposition(const char* utf8, int32_t start, int32_t length) {
  if (!VideoUp()) return;
  const char* text = utf8 ? utf8 : "";
  SDL_Event e{};
  // The test is strict to leave room for the NUL; longer text goes as an allocated copy.
  if (std::strlen(text) < SDL_TEXTEDITINGEVENT_TEXT_SIZE) {
    e.type = SDL_TEXTEDITING;
    SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
    e.edit.start = start;
    e.edit.length = length;
  } else {
    // Longer text comes as the system sends it with extended text on.
    e.type = SDL_TEXTEDITING_EXT;
    e.editExt.text = SDL_strdup(text);
    e.editExt.start = start;
    e.editExt.length = length;
  }
  // A queued event hands its copy to ImeTranslateEvent, which frees it; one the queue refuses is
  // freed here.
  if (SDL_PushEvent(&e) != 1 && e.type == SDL_TEXTEDITING_EXT) SDL_free(e.editExt.text);
}

void PlatformInjectCommit(const char* utf8) {
  if (!VideoUp()) return;
  // As the system splits a long commit into events of whole characters.
  const char* p = utf8 ? utf8 : "";
  while (*p) {
    size_t n = 0;
    for (size_t i = 0; p[i];) {
      size_t len = 1;
      while (p[i + len] && (static_cast<uint8_t>(p[i + len]) & 0xC0) == 0x80) ++len;
      // The >= keeps a byte for the NUL. In a 32-byte buffer ten three-byte characters (30 bytes)
      // fit and the eleventh starts the next event.
      if (i + len >= SDL_TEXTINPUTEVENT_TEXT_SIZE) break;
      i += len;
      n = i;
    }
    // A run too long to fit even alone ends the commit; without this the loop would never advance.
    if (n == 0) return;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::memcpy(e.text.text, p, n);
    e.text.text[n] = 0;
    SDL_PushEvent(&e);
    p += n;
  }
}

void ImeVideoStarting() {
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  ApplySelfDrawHints();
}

bool ImeTranslateEvent(const SDL_Event& e, PlatformEvent* out) {
  const char* text = nullptr;
  int32_t start = 0, length = 0;
  PlatformEventKind kind = PlatformEventKind::TextInput;
  switch (e.type) {
    case SDL_TEXTEDITING:
      text = e.edit.text;
      start = e.edit.start;
      length = e.edit.length;
      kind = PlatformEventKind::TextEditing;
      break;
    case SDL_TEXTEDITING_EXT:
      text = e.editExt.text ? e.editExt.text : "";
      start = e.editExt.start;
      length = e.editExt.length;
      kind = PlatformEventKind::TextEditing;
      break;
    case SDL_TEXTINPUT: text = e.text.text; break;
    default: return false;
  }
  const bool taken = g.textInput;
  if (taken) {
    out->kind = kind;
    out->text = text;
    // The system may give the selection past the text; it is kept inside.
    const int32_t count = CountCharacters(text);
    // Counted in characters: with 5 of them, a start of 4 and a length of 3 become 4 and 1.
    if (start < 0) start = 0;
    if (start > count) start = count;
    if (length < 0) length = 0;
    if (length > count - start) length = count - start;
    out->a = start;
    out->b = length;
  }
  // Runs for dropped events too. The event keeps its old pointer, so each one may be translated
  // only once.
  if (e.type == SDL_TEXTEDITING_EXT && e.editExt.text) SDL_free(e.editExt.text);
  return taken;
}
